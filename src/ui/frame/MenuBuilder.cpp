/*
 * Turns menu and accelerator tables into Qt menus and shortcuts, with one shared QAction for each
 * command number. BuildMenuBar makes the top-level menus and BuildMenu fills them, calling itself
 * for nested popups. Both BuildMenu and ApplyAccelerators get their actions from CCommandActions,
 * so a shortcut lands on the same object as the menu item. Either may run first, because an action
 * is created when its command is first asked for.
 */
#include "ui/frame/MenuBuilder.h"

#include <QMap>

// Repeated calls with one command return the same pointer, so text, prompt or shortcuts set by one
// caller show wherever the action is used. The command number travels in the action's data.
QAction* CCommandActions::Action(int command) {
  if (QAction* found = m_actions.value(command, nullptr)) return found;
  auto* action = new QAction(m_owner);
  action->setData(command);
  m_actions.insert(command, action);
  return action;
}

QString MenuCaption(const std::string& text) {
  return QString::fromStdString(text);
}

// Gives an empty sequence for a key name it does not know, which ApplyAccelerators skips. A
// one-character name must be a digit or a capital letter, since the code is reached by counting on
// from Key_0 or Key_A: "C" gives Key_A + 2.
QKeySequence AcceleratorSequence(const CAccelerator& key) {
  static const QMap<QString, int> kKeys = {{"Insert", Qt::Key_Insert},
                                           {"Delete", Qt::Key_Delete},
                                           {"Backspace", Qt::Key_Backspace},
                                           {"Enter", Qt::Key_Return},
                                           {"Tab", Qt::Key_Tab},
                                           {"Escape", Qt::Key_Escape},
                                           {"Space", Qt::Key_Space},
                                           {"Up", Qt::Key_Up},
                                           {"Down", Qt::Key_Down},
                                           {"Left", Qt::Key_Left},
                                           {"Right", Qt::Key_Right},
                                           {"Home", Qt::Key_Home},
                                           {"End", Qt::Key_End},
                                           {"PageUp", Qt::Key_PageUp},
                                           {"PageDown", Qt::Key_PageDown},
                                           {"Pause", Qt::Key_Pause},
                                           {"PrintScreen", Qt::Key_Print},
                                           {"Menu", Qt::Key_Menu}};
  const QString name = QString::fromStdString(key.m_strKey);
  int qtKey = 0;
  if (name.size() == 1) {
    qtKey =
        name.at(0).isDigit() ? Qt::Key_0 + name.at(0).digitValue() : Qt::Key_A + (name.at(0).unicode() - 'A');
  } else if (name.startsWith('F') && name.mid(1).toInt() >= 1) {
    // "F5" gives Key_F1 + 5 - 1, which is Key_F5. A plain "F" has already been taken as a letter
    // above.
    qtKey = Qt::Key_F1 + name.mid(1).toInt() - 1;
  } else {
    qtKey = kKeys.value(name, 0);
  }
  if (qtKey == 0) return {};
  int modifiers = 0;
  if (key.m_modifiers & CAccelerator::Ctrl) modifiers |= Qt::CTRL;
  if (key.m_modifiers & CAccelerator::Shift) modifiers |= Qt::SHIFT;
  if (key.m_modifiers & CAccelerator::Alt) modifiers |= Qt::ALT;
  // Shift+Tab reaches a widget as Backtab.
  if (qtKey == Qt::Key_Tab && (modifiers & Qt::SHIFT)) qtKey = Qt::Key_Backtab;
  return QKeySequence(modifiers | qtKey);
}

// A string holds the status prompt before its first newline and the tooltip after it: "Open a
// file\nOpen" gives "Open a file" here and "Open" from ToolTipText. Prompt 0 means no prompt.
QString PromptText(const CStringTable& strings, int prompt) {
  if (prompt == 0) return {};
  const QString text = QString::fromStdString(strings.Get(prompt));
  return text.section(QLatin1Char('\n'), 0, 0);
}

QString ToolTipText(const CStringTable& strings, int prompt) {
  const QString text = QString::fromStdString(strings.Get(prompt));
  const qsizetype nl = text.indexOf(QLatin1Char('\n'));
  // Without a newline the string has no tooltip part, so the prompt is not repeated as one.
  return nl < 0 ? QString() : text.mid(nl + 1);
}

void BuildMenu(QMenu* menu, const CMenuItem& popup, CCommandActions& actions, const CStringTable& strings) {
  bool pendingSeparator = false;
  bool any = false;
  for (const CMenuItem& item : popup.m_items) {
    switch (item.m_kind) {
      case CMenuItem::Kind::Separator:
        // A separator is only noted here and added before the next item. Separator, A, separator,
        // separator, B, separator thus becomes A, separator, B: none at the ends and none doubled.
        pendingSeparator = any;
        break;
      case CMenuItem::Kind::Command: {
        if (pendingSeparator) menu->addSeparator();
        pendingSeparator = false;
        QAction* action = actions.Action(item.m_nCommand);
        // The action is shared, so a command listed twice shows the caption and prompt of its last
        // listing in both places.
        action->setText(MenuCaption(item.m_strText));
        action->setStatusTip(PromptText(strings, item.m_nPrompt));
        action->setProperty("melodromePrompt", item.m_nPrompt);
        menu->addAction(action);
        any = true;
        break;
      }
      case CMenuItem::Kind::Popup: {
        if (pendingSeparator) menu->addSeparator();
        pendingSeparator = false;
        QMenu* sub = menu->addMenu(MenuCaption(item.m_strText));
        BuildMenu(sub, item, actions, strings);
        any = true;
        break;
      }
    }
  }
}

void BuildMenuBar(QMenuBar* bar, const CMenuResource& menu, CCommandActions& actions,
                  const CStringTable& strings) {
  for (const CMenuItem& item : menu.m_items) {
    if (item.m_kind != CMenuItem::Kind::Popup) continue;
    QMenu* sub = bar->addMenu(MenuCaption(item.m_strText));
    BuildMenu(sub, item, actions, strings);
    // A menu without items (a plug-in's menu may be so) is left out.
    if (sub->actions().isEmpty()) sub->menuAction()->setVisible(false);
  }
}

void ApplyAccelerators(const CAcceleratorTable& table, CCommandActions& actions) {
  // Keys are gathered by command first because setShortcuts replaces the whole list; setting them
  // one at a time would leave only the last.
  QMap<int, QList<QKeySequence>> byCommand;
  QList<int> order;
  for (const CAccelerator& key : table.m_keys) {
    const QKeySequence sequence = AcceleratorSequence(key);
    if (sequence.isEmpty()) continue;
    if (!byCommand.contains(key.m_nCommand)) order.append(key.m_nCommand);
    byCommand[key.m_nCommand].append(sequence);
    // Ctrl+Enter also on the keypad's Enter.
    if (key.m_strKey == "Enter") {
      byCommand[key.m_nCommand].append(QKeySequence(sequence[0].keyboardModifiers() | Qt::Key_Enter));
    }
  }
  for (int command : order) actions.Action(command)->setShortcuts(byCommand.value(command));
}
