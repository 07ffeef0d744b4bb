/*
 * Parses menu and accelerator text line by line into nested items and key bindings, and answers
 * lookups over them. ParseMenuResource keeps a stack of open lists that grows on "popup" and
 * shrinks on "end", while ParseAcceleratorTable treats each line by itself. Both clear their
 * output first, read numbers through ParseId and count the odd lines they pass over. Captions are
 * stored with their "&" and tab, which the two caption functions take apart on demand.
 */
#include "resources/MenuResource.h"

#include <array>
#include <cctype>
#include <cstdlib>

#include "platform/TextLines.h"

namespace {

constexpr int kMaxDepth = 8;

// Turns the escapes for tab, line feed and backslash into those characters; any other backslash,
// even one at the very end, stays. A doubled backslash is consumed as a pair, so a "t" after it
// remains a plain letter.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char n = text[i + 1];
      if (n == 't' || n == 'n' || n == '\\') {
        out += n == 't' ? '\t' : n == 'n' ? '\n' : '\\';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits at tabs; the last field keeps everything after the (count-1)th tab.
std::vector<std::string_view> SplitFields(std::string_view line, std::size_t count) {
  // Fewer tabs give fewer fields, though at least one, so callers check the size before they
  // index.
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < count) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) break;
    fields.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  fields.push_back(line);
  return fields;
}

// A whole-field decimal number in 0..999999; false for anything else.
bool ParseId(std::string_view field, int& value) {
  field = TrimBlanks(field);
  // Six digits at most keep v far below the int limit. The output is written only on success, and
  // leading zeros are accepted: "007" gives 7.
  if (field.empty() || field.size() > 6) return false;
  int v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because tolower is undefined for negative char values, which UTF-8
    // bytes can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// A popup's entries are searched before the item that follows it, and the first match wins. The
// result points into the given list, so changing that list can leave it dangling.
const CMenuItem* FindIn(const std::vector<CMenuItem>& items, int command) {
  for (const CMenuItem& item : items) {
    if (item.m_kind == CMenuItem::Kind::Command && item.m_nCommand == command) return &item;
    if (item.m_kind == CMenuItem::Kind::Popup) {
      if (const CMenuItem* found = FindIn(item.m_items, command)) return found;
    }
  }
  return nullptr;
}

}  // namespace

const CMenuItem* CMenuResource::FirstPopup() const {
  for (const CMenuItem& item : m_items) {
    if (item.m_kind == CMenuItem::Kind::Popup) return &item;
  }
  return nullptr;
}

const CMenuItem* CMenuResource::FindCommand(int command) const {
  return FindIn(m_items, command);
}

CMenuParseResult ParseMenuResource(std::string_view text, CMenuResource& menu) {
  menu.m_items.clear();
  CMenuParseResult result;
  // The chain of open popups; each pointer stays valid because only the innermost list grows.
  std::vector<std::vector<CMenuItem>*> open{&menu.m_items};
  bool any = false;
  int lastLine = 0;
  int number = 0;
  ForEachLine(text, [&](std::string_view raw) {
    // Counted before blank lines and comments are passed over, so an error line matches the line
    // in the text.
    lastLine = ++number;
    // Leading blanks only indent; the keyword ends at the first tab.
    std::size_t start = 0;
    while (start < raw.size() && (raw[start] == ' ' || raw[start] == '\t')) ++start;
    std::string_view line = raw.substr(start);
    if (TrimBlanks(line).empty() || line.front() == '#') return true;
    const std::size_t tab = line.find('\t');
    const std::string_view keyword = TrimBlanks(line.substr(0, tab));
    const std::string_view rest = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    if (EqualsNoCase(keyword, "separator")) {
      open.back()->push_back(CMenuItem{CMenuItem::Kind::Separator, 0, 0, {}, {}});
      any = true;
    } else if (EqualsNoCase(keyword, "item")) {
      const std::vector<std::string_view> f = SplitFields(rest, 3);
      CMenuItem item;
      // The item joins the list only after both ids have parsed, so a half-filled one never gets
      // in. Without a tab after the keyword, rest is empty and the field count already fails.
      if (f.size() != 3 || !ParseId(f[0], item.m_nCommand) || !ParseId(f[1], item.m_nPrompt)) {
        ++result.m_nSkippedLines;
        return true;
      }
      item.m_strText = Unescape(f[2]);
      open.back()->push_back(std::move(item));
      any = true;
    } else if (EqualsNoCase(keyword, "popup")) {
      // The stack also holds the top-level list: with eight popups open its size is 9, so the
      // ninth nested popup is the fault.
      if (static_cast<int>(open.size()) > kMaxDepth) {
        result.m_nErrorLine = number;
        return false;
      }
      CMenuItem popup;
      popup.m_kind = CMenuItem::Kind::Popup;
      popup.m_strText = Unescape(rest);
      open.back()->push_back(std::move(popup));
      // The address is taken from the stored element after the push, because the local popup has
      // been moved from. Until "end" pops this entry, new items go into the popup's own list.
      open.push_back(&open.back()->back().m_items);
      any = true;
    } else if (EqualsNoCase(keyword, "end")) {
      // The last entry is the menu's own list, which no "end" may close; popping it would leave
      // open.back() without an element.
      if (open.size() == 1) {
        result.m_nErrorLine = number;
        return false;
      }
      open.pop_back();
    } else {
      ++result.m_nSkippedLines;
    }
    return true;
  });
  // A popup still open at the end of the text: the fault is reported on its last line.
  if (result.m_nErrorLine == 0 && open.size() != 1) result.m_nErrorLine = lastLine == 0 ? 1 : lastLine;
  // Text with nothing but comments has no error line and is still not ok, because any stayed
  // false.
  result.m_bOk = any && result.m_nErrorLine == 0;
  return result;
}

std::string MenuTextWithoutMarks(std::string_view text) {
  const std::size_t tab = text.find('\t');
  if (tab != std::string_view::npos) text = text.substr(0, tab);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A single "&" is dropped and a doubled one gives one: "&Save && Exit" becomes "Save & Exit".
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string MenuShortcutText(std::string_view text) {
  const std::size_t tab = text.find('\t');
  return tab == std::string_view::npos ? std::string() : std::string(text.substr(tab + 1));
}

namespace {

constexpr std::array<std::string_view, 18> kNamedKeys = {
    "Insert", "Delete", "Backspace", "Enter", "Tab",    "Escape",   "Space", "Up",          "Down",
    "Left",   "Right",  "Home",      "End",   "PageUp", "PageDown", "Pause", "PrintScreen", "Menu"};

}  // namespace

bool IsAcceleratorKeyName(std::string_view name, std::string* canonical) {
  std::string found;
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    found = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
  } else if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    // Accepts F1 to F24 without a leading zero: "f12" becomes "F12", while "F05" and "F25" leave
    // found empty and match no named key below either.
    if (ParseId(name.substr(1), n) && n >= 1 && n <= 24 && name[1] != '0') found = "F" + std::to_string(n);
  }
  if (found.empty()) {
    for (std::string_view key : kNamedKeys) {
      if (EqualsNoCase(key, name)) found = std::string(key);
    }
  }
  if (found.empty()) return false;
  if (canonical != nullptr) *canonical = std::move(found);
  return true;
}

std::vector<CAccelerator> CAcceleratorTable::KeysOf(int command) const {
  std::vector<CAccelerator> keys;
  for (const CAccelerator& key : m_keys) {
    // Copies are returned, so the result does not depend on the table's lifetime.
    if (key.m_nCommand == command) keys.push_back(key);
  }
  return keys;
}

int ParseAcceleratorTable(std::string_view text, CAcceleratorTable& table) {
  table.m_keys.clear();
  int skipped = 0;
  ForEachLine(text, [&](std::string_view line) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == '#') return true;
    const std::vector<std::string_view> f = SplitFields(trimmed, 2);
    CAccelerator key;
    if (f.size() != 2 || !ParseId(f[1], key.m_nCommand)) {
      ++skipped;
      return true;
    }
    // "Ctrl+Shift+F6": every part but the last is a modifier; the last is the key ("Ctrl++" is
    // not a form we need, so "+" is never a key).
    std::string_view keys = TrimBlanks(f[0]);
    bool good = !keys.empty();
    // Each round takes one modifier off the front until no "+" is left. "Ctrl+Shift+F6" sets bits
    // 1 and 2, giving 3, and leaves "F6" as the key; "Ctrl+" leaves an empty key, which is
    // refused.
    while (good) {
      const std::size_t plus = keys.find('+');
      if (plus == std::string_view::npos) {
        good = IsAcceleratorKeyName(keys, &key.m_strKey);
        break;
      }
      const std::string_view part = keys.substr(0, plus);
      unsigned bit = 0;
      if (EqualsNoCase(part, "Ctrl")) bit = CAccelerator::Ctrl;
      if (EqualsNoCase(part, "Shift")) bit = CAccelerator::Shift;
      if (EqualsNoCase(part, "Alt")) bit = CAccelerator::Alt;
      // An unknown word leaves bit at 0 and a repeated modifier finds its bit already set; either
      // one rejects the whole line. The parts are not trimmed, so "Ctrl + A" is rejected too.
      good = bit != 0 && (key.m_modifiers & bit) == 0;
      key.m_modifiers |= bit;
      keys.remove_prefix(plus + 1);
    }
    if (!good) {
      ++skipped;
      return true;
    }
    // Bindings are not compared with earlier ones, so a key listed twice is stored twice.
    table.m_keys.push_back(std::move(key));
    return true;
  });
  return skipped;
}
