#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "player/DesktopLauncher.h"

namespace test_support {

// Keeps every verb and target handed to the desktop, and says each one was carried out.
class CRecordingLauncher final : public IDesktopLauncher {
public:
  bool CarryOutVerb(std::string_view verb, const std::string& target) override {
    m_calls.emplace_back(std::string(verb), target);
    return true;
  }

  std::vector<std::pair<std::string, std::string>> m_calls;
};

}  // namespace test_support
