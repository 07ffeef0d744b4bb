#include "resources/Credits.h"

#include <gtest/gtest.h>

// The credits table keeps the form the scroller draws: advances of 0 to 10 lines, one of the three
// columns, an entry of the left column only on the line of a right-column entry just before it,
// and a text in both languages for every entry.
TEST(Credits, EveryEntryHasItsFormAndATextInBothLanguages) {
  for (const Language language : {Language::English, Language::French}) {
    const CStringTable strings = BuiltInStringTable(language);
    const CCreditEntry* previous = nullptr;
    for (const CCreditEntry& entry : ProgramCredits()) {
      const std::string text = CreditText(entry, strings);
      SCOPED_TRACE(text);
      EXPECT_FALSE(text.empty());
      EXPECT_GE(entry.m_nAdvance, 0);
      EXPECT_LE(entry.m_nAdvance, 10);
      const int column = static_cast<int>(entry.m_eColumn);
      EXPECT_TRUE(column >= 1 && column <= 3);
      if (entry.m_eColumn == CreditColumn::Left) {
        ASSERT_NE(previous, nullptr);
        EXPECT_EQ(entry.m_nAdvance, 0);
        EXPECT_EQ(previous->m_eColumn, CreditColumn::Right);
      }
      previous = &entry;
    }
  }
}
