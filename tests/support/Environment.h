#pragma once

#include <map>
#include <optional>
#include <string>

namespace test_support {

// Sets environment variables for one test and puts the old values back at the end.
class CScopedEnvironment {
public:
  CScopedEnvironment() = default;
  CScopedEnvironment(const CScopedEnvironment&) = delete;
  CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;
  ~CScopedEnvironment();

  // Sets `name` to `value`; a null `value` unsets it.
  void Set(const std::string& name, const char* value);
  void Set(const std::string& name, const std::string& value) { Set(name, value.c_str()); }

private:
  std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace test_support
