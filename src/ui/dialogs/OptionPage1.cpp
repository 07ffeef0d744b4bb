/*
 * Lets the user choose one of three row actions and switch full-row selection. Load ticks the
 * controls from the settings and Store writes them back, leaving the action alone when no button
 * is ticked.
 */
#include "ui/dialogs/OptionPage1.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/dialogs/DialogTexts.h"

namespace {
constexpr int kGroupAction = 2000;
}

COptionPage1::COptionPage1(const COptionSheetContext& context, QWidget* parent)
    : COptionPage(context, LoadDialogTexts(context.resources, kOptionPage1Dialog), parent) {
  auto* group = new QGroupBox(Text(kGroupAction), this);
  auto* groupLayout = new QVBoxLayout(group);
  auto* buttons = new QButtonGroup(this);
  for (int action = 0; action < 3; ++action) {
    // The three control numbers must stay consecutive and in action order: action 2 takes its text
    // from 1016 + 2 = 1018.
    m_actions[static_cast<std::size_t>(action)] = new QRadioButton(Text(IDC_ROWS_PLAY + action), group);
    buttons->addButton(m_actions[static_cast<std::size_t>(action)], action);
    groupLayout->addWidget(m_actions[static_cast<std::size_t>(action)]);
  }
  m_pFullRow = new QCheckBox(Text(IDC_ROWS_FULL_ROW), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(m_pFullRow);
  layout->addStretch(1);
}

void COptionPage1::Load(const COptionValues& values) {
  // An action outside 0 to 2 ticks no button, and stays as it is unless one is ticked.
  for (int action = 0; action < 3; ++action) {
    QRadioButton* button = ActionButton(action);
    // An exclusive group does not let its ticked button be unticked, so exclusivity is lifted for
    // the change. Otherwise a button from an earlier Load would stay ticked for an action such as
    // 5.
    button->group()->setExclusive(false);
    button->setChecked(action == values.settings.DoubleClickAction);
    button->group()->setExclusive(true);
  }
  m_pFullRow->setChecked(values.settings.FullRowSelection);
}

void COptionPage1::Store(COptionValues& values) const {
  for (int action = 0; action < 3; ++action)
    if (ActionButton(action)->isChecked()) values.settings.DoubleClickAction = action;
  values.settings.FullRowSelection = m_pFullRow->isChecked();
}
