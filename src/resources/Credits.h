#pragma once

#include <span>
#include <string>
#include <string_view>

#include "resources/StringTable.h"

// Where a credits line stands: right-aligned ending left of the middle, centred on the middle, or
// left-aligned starting right of it. A name and its role share a line as a Right entry followed
// by a Left one with advance 0; section titles are centred.
enum class CreditColumn : int { Right = 1, Centre = 2, Left = 3 };

// One entry of the about box's scrolling credits.
struct CCreditEntry {
  int m_nAdvance;  // lines after the previous entry's line, 0 to 10 (0: the same line)
  CreditColumn m_eColumn;
  bool m_bEmphasis;  // drawn semi-bold
  // The text: string m_nString of the current resources when it is not 0 (titles and roles,
  // which follow the language), else m_strText as it stands (names and licences).
  int m_nString;
  std::string_view m_strText;
};

// The people of this project and the libraries it stands on, with their licences.
std::span<const CCreditEntry> ProgramCredits();

// The text `entry` shows with `strings`.
std::string CreditText(const CCreditEntry& entry, const CStringTable& strings);
