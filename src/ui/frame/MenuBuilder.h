#pragma once

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include "resources/MenuResource.h"
#include "resources/StringTable.h"

// One QAction per command id, shared by the menus, the toolbar, the context menus and the
// accelerators, so a command has one availability and one mark wherever it appears.
class CCommandActions {
public:
  explicit CCommandActions(QObject* owner) : m_owner(owner) {}

  // The action of `command`, made on first use (its text empty until a menu names it).
  QAction* Action(int command);
  QAction* Find(int command) const { return m_actions.value(command, nullptr); }
  QList<int> Commands() const { return m_actions.keys(); }

private:
  QObject* m_owner;
  QHash<int, QAction*> m_actions;
};

// Qt's text for a menu caption of the resource: "&&" and "&" keep their meaning, "\t" starts the
// shortcut shown (Qt shows the part after a tab as the shortcut text).
QString MenuCaption(const std::string& text);

// The Qt key sequence of an accelerator; empty for a key Qt does not know.
QKeySequence AcceleratorSequence(const CAccelerator& key);

// Fills `menu` with the entries of `popup`: command items become `actions`' actions (their
// caption set from the resource, their status tip from the first line of the prompt string);
// separators and submenus as they stand.
void BuildMenu(QMenu* menu, const CMenuItem& popup, CCommandActions& actions, const CStringTable& strings);

// The menu bar from menu resource `menu`.
void BuildMenuBar(QMenuBar* bar, const CMenuResource& menu, CCommandActions& actions,
                  const CStringTable& strings);

// Binds every key of `table` to its command's action (several keys for one command are kept in
// file order, the first one shown in menus that do not name their shortcut).
void ApplyAccelerators(const CAcceleratorTable& table, CCommandActions& actions);

// The first line of a command's prompt string (the status-line text); the part after the line
// break is the tool tip.
QString PromptText(const CStringTable& strings, int prompt);
QString ToolTipText(const CStringTable& strings, int prompt);
