/*
 * Changes environment variables and, on destruction, restores what each held before its first Set;
 * one that did not exist is unset again.
 */
#include "support/Environment.h"

#include <stdlib.h>

namespace test_support {

namespace {

void Put(const std::string& name, const char* value) {
  if (value != nullptr) {
    ::setenv(name.c_str(), value, 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

CScopedEnvironment::~CScopedEnvironment() {
  for (const auto& [name, value] : m_saved) Put(name, value ? value->c_str() : nullptr);
}

void CScopedEnvironment::Set(const std::string& name, const char* value) {
  // Later calls must not overwrite the original with a test's value.
  if (m_saved.count(name) == 0) {
    const char* old = ::getenv(name.c_str());
    m_saved[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  }
  Put(name, value);
}

}  // namespace test_support
