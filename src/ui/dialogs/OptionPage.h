#pragma once

#include <QWidget>

#include <string>

#include "resources/StringTable.h"
#include "ui/dialogs/OptionSheet.h"

// One page of the sheet: filled from the values, and giving them back when OK is pressed.
class COptionPage : public QWidget {
public:
  // `dialogTexts`: the page's dialog texts, its caption under 0.
  COptionPage(const COptionSheetContext& context, CStringTable dialogTexts, QWidget* parent = nullptr);

  QString Caption() const;
  virtual void Load(const COptionValues& values) = 0;
  virtual void Store(COptionValues& values) const = 0;
  // False, with the message in `message`, when a value is refused; the faulty field is then
  // given the focus with its text selected.
  virtual bool Validate(std::string& message) {
    (void)message;
    return true;
  }

protected:
  QString Text(int id) const;
  const COptionSheetContext& Context() const { return m_context; }
  const CStringTable& Strings() const { return *m_context.strings; }

private:
  const COptionSheetContext& m_context;
  CStringTable m_texts;
};
