#pragma once

#include <string>
#include <string_view>
#include <vector>

// Menus and accelerator tables as the program's resources hold them: data files
// menus/NNN.txt and menus/accelNNN.txt (the forms are described in resources/README.md).
// Parsing is strict about structure but never fails on a single odd line: a line that is not a
// known entry is skipped, and the result says how many were.

struct CMenuItem {
  enum class Kind { Command = 0, Separator = 1, Popup = 2 };

  Kind m_kind = Kind::Command;
  int m_nCommand = 0;              // Command: the command id
  int m_nPrompt = 0;               // Command: the string shown in the status line while highlighted (0: none)
  std::string m_strText;           // Command and Popup: the caption, "&" mnemonic and "\t" shortcut included
  std::vector<CMenuItem> m_items;  // Popup: its entries
};

struct CMenuResource {
  std::vector<CMenuItem> m_items;  // the menu bar (or, for a pop-up menu, the list of its submenus)

  // The first submenu, which a context menu shows; nullptr when there is none.
  const CMenuItem* FirstPopup() const;
  // The command item of `command` anywhere in the menu, depth first; nullptr when absent.
  const CMenuItem* FindCommand(int command) const;
};

struct CMenuParseResult {
  bool m_bOk = false;       // false: no item at all, or an unbalanced popup/end
  int m_nSkippedLines = 0;  // lines that were neither an entry, a comment nor blank
  int m_nErrorLine = 0;     // the 1-based line of the first structural fault (0: none)
};

// Parses the menu file form. On a structural fault (an "end" without "popup", a "popup" never
// closed, nesting deeper than 8) the result is not ok and `menu` holds what was read before.
CMenuParseResult ParseMenuResource(std::string_view text, CMenuResource& menu);

// The caption without the mnemonic marks ("&&" stays one "&") and without the shortcut part.
std::string MenuTextWithoutMarks(std::string_view text);
// The shortcut part of a caption (after the first "\t"), empty when there is none.
std::string MenuShortcutText(std::string_view text);

// One key of an accelerator table.
struct CAccelerator {
  enum Modifier : unsigned { None = 0, Ctrl = 1, Shift = 2, Alt = 4 };

  unsigned m_modifiers = None;
  std::string m_strKey;  // the canonical key name: "A", "7", "F6", "Enter", "Backspace", ...
  int m_nCommand = 0;
};

struct CAcceleratorTable {
  std::vector<CAccelerator> m_keys;

  // The keys bound to `command`, in file order.
  std::vector<CAccelerator> KeysOf(int command) const;
};

// Parses the accelerator file form; lines with an unknown key or modifier, or without a command,
// are skipped and counted. Returns the number of skipped lines.
int ParseAcceleratorTable(std::string_view text, CAcceleratorTable& table);

// Whether `name` (any case) is a key name of the accelerator form; its canonical spelling in
// *canonical when given.
bool IsAcceleratorKeyName(std::string_view name, std::string* canonical = nullptr);
