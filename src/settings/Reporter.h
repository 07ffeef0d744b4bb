#pragma once

#include <string>

// How the core shows a message without opening a window itself: the GUI implements this with
// message boxes (the program title as caption), the command-line companion prints to stderr,
// the tests record what was said.
class IReporter {
public:
  enum class Icon { Information, Warning, Error, Question };

  virtual ~IReporter() = default;
  // A message with an OK button.
  virtual void ShowMessage(const std::string& text, Icon icon) = 0;
  // A Yes/No question; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // A Yes/No question whose Yes cannot be undone (a permanent deletion, a file replaced): where the
  // reporter has a default answer, it is No, so that a stray Enter changes nothing.
  virtual bool AskYesNoDefaultNo(const std::string& text) { return AskYesNo(text); }
};

// Says nothing and answers No; for callers that have no one to ask.
class CSilentReporter final : public IReporter {
public:
  void ShowMessage(const std::string&, Icon) override {}
  bool AskYesNo(const std::string&) override { return false; }
};
