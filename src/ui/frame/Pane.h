#pragma once

#include <string>

#include "catalogue/Columns.h"

class CProfile;
class QWidget;

// The numbered messages the frame posts to the active pane (queued: the pane acts after the
// command handler has returned). The values are the program's own window message numbers.
enum class PaneMessage : int {
  Play = 0x464,     // WM_USER + 100
  Enqueue = 0x465,  // WM_USER + 101
  Delete = 0x466,   // WM_USER + 102
};

// The main file list's four view styles, in the order of their commands (small icons first).
enum class ListViewStyle : int { SmallIcons = 0, LargeIcons = 1, List = 2, Details = 3 };

// What a pane says about a command: whether it can run now, and its mark in the menu.
struct CCommandState {
  enum class Mark { None, Check, Radio };

  bool m_bEnabled = true;
  Mark m_mark = Mark::None;
  bool m_bMarked = false;
};

// One of the four panes of the main window. The pane that holds the keyboard focus is the
// active pane: it gets every command first; what it does not handle goes to the frame.
class CPane {
public:
  virtual ~CPane() = default;

  // The widget the frame puts into its splitter; it must outlive nothing but the frame.
  virtual QWidget* PaneWidget() = 0;

  // Carries out `command` and returns true, or returns false to pass it to the frame.
  virtual bool OnPaneCommand(int command) {
    (void)command;
    return false;
  }
  // Fills `state` for `command` and returns true when this pane decides its availability;
  // false lets the frame decide.
  virtual bool OnUpdatePaneCommand(int command, CCommandState& state) {
    (void)command;
    (void)state;
    return false;
  }
  // Play, enqueue or delete on the pane's own selection or content.
  virtual void OnPaneMessage(PaneMessage message) { (void)message; }
  // "All columns" on the panes that list records (the main file list and the playlist entries).
  virtual void ToggleAllColumns() {}
  // A filter begins with the whole catalogue: the tree selects its root.
  virtual void SelectWholeCatalogue() {}
};

// What the frame asks of the main file list beyond the common pane.
class CMainFileListPane : public CPane {
public:
  // While off (between hints 1 and 2) the list leaves the status line alone.
  virtual void SetStatusOn(bool on) = 0;
  // Whether all the columns are shown ("DisplayAll", written at exit).
  virtual bool IsDisplayAll() const = 0;
  // Writes the shown columns' "Width" keys into `profile` (the exit save point calls it only
  // while the list is in the details style).
  virtual void SaveColumnWidths(CProfile& profile) = 0;
  // The selection stays visible without focus in every style.
  virtual void SetViewStyle(ListViewStyle style) = 0;
  // Lines the items up again in the icon styles.
  virtual void ArrangeItems() = 0;
  virtual void SelectAll() = 0;
  // The column descriptors, in table order, with the widths as the user left them (for the
  // options sheet to edit a copy).
  virtual ColumnArray ColumnDescriptors() = 0;
  // Takes the alignment, shown flag and order of each of `columns` (table order); the rest of the
  // descriptors stays. The list shows them at the next settings change (hint 6).
  virtual void SetColumnLayout(const ColumnArray& columns) = 0;
  // The filter box's text: the list shows the records of the tree's selection that hold every
  // word typed, or the selection itself when there is none.
  virtual void SetFilterText(const std::string& typed) { (void)typed; }
  virtual bool IsFiltering() const { return false; }
};
