#pragma once

#include <string>
#include <vector>

#include "settings/Reporter.h"

namespace test_support {

// Keeps what the program would have shown, and answers every question with m_bAnswer.
class CRecordingReporter final : public IReporter {
public:
  void ShowMessage(const std::string& text, Icon icon) override {
    m_messages.push_back(text);
    m_icons.push_back(icon);
  }
  bool AskYesNo(const std::string& text) override {
    m_questions.push_back(text);
    return m_bAnswer;
  }

  bool m_bAnswer = false;
  std::vector<std::string> m_messages;
  std::vector<Icon> m_icons;
  std::vector<std::string> m_questions;
};

}  // namespace test_support
