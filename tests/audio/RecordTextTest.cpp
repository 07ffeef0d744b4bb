#include "audio/RecordText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Every way a text gets its bytes, at the lengths around the point where the length moves out of
// the 8 bytes into the bytes themselves.
TEST(RecordTextTest, EveryKindReadsAsTheTextItHolds) {
  CTextPool pool;
  const std::size_t lengths[] = {0, 1, 15, 16382, 16383, 16384, 70000};
  for (std::size_t length : lengths) {
    std::string text(length, 'x');
    if (length > 0) text.front() = 'a', text.back() = 'z';
    const std::string copyOfText = text;  // Static's bytes must outlive the text
    const CRecordText made[] = {CRecordText(text), pool.Add(text), CRecordText::Constant(text),
                                CRecordText::Static(copyOfText)};
    for (const CRecordText& t : made) {
      EXPECT_EQ(t.View(), text) << length;
      EXPECT_EQ(t.size(), length);
      EXPECT_EQ(t.empty(), length == 0);
      EXPECT_EQ(t.c_str()[length], '\0') << length;
      EXPECT_EQ(std::string(t), text);
      const CRecordText copy(t);  // a copy reads the same whoever keeps the bytes
      EXPECT_EQ(copy, t);
    }
  }
}

TEST(RecordTextTest, CopiesShareOnlyBytesThatOutliveThem) {
  std::string gone;
  CRecordText copy;
  {
    CTextPool pool;
    const CRecordText pooled = pool.Add("Rock/Album");
    EXPECT_TRUE(pooled.IsPooled());
    EXPECT_EQ(pool.Again(pooled).c_str(), pooled.c_str());  // a neighbour shares the bytes
    copy = pooled;                                          // a copy takes its own
    EXPECT_TRUE(copy.IsOwnBlock());
    EXPECT_NE(copy.c_str(), pooled.c_str());
  }
  EXPECT_EQ(copy, "Rock/Album");  // the pool is gone, the copy is not

  const CRecordText constant = CRecordText::Constant("<Undefined>");
  EXPECT_EQ(CRecordText::Constant(std::string("<Undefined>")).c_str(), constant.c_str());  // held once
  EXPECT_EQ(CRecordText(constant).c_str(), constant.c_str());

  CTextPool pool;
  const CRecordText own("own");
  const CRecordText again = pool.Again(own);  // an owned text is copied into the pool
  EXPECT_TRUE(again.IsPooled());
  EXPECT_EQ(again, "own");
}

TEST(RecordTextTest, AssignmentsTakeAnyTextIncludingTheirOwnBytes) {
  CRecordText t("Song.mp3");
  t = t.View().substr(0, 4);  // from its own bytes, released only after the copy
  EXPECT_EQ(t, "Song");
  const CRecordText& same = t;
  t = same;
  EXPECT_EQ(t, "Song");
  CRecordText moved = std::move(t);
  EXPECT_EQ(moved, "Song");
  EXPECT_TRUE(t.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
  moved = std::string("x");
  EXPECT_EQ(moved + ".mp3", "x.mp3");
  EXPECT_LT(moved, CRecordText("y"));
  moved.clear();
  EXPECT_STREQ(moved.c_str(), "");
}

TEST(RecordTextTest, TextPlaceSharesANeighboursEqualText) {
  CTextPool pool;
  const CTextPlace place{&pool};
  CRecordText first, second, third;
  place.Set(first, "Artist");
  place.Set(second, "Artist", &first);
  place.Set(third, "Other", &first);
  EXPECT_EQ(second.c_str(), first.c_str());
  EXPECT_EQ(third, "Other");

  const CTextPlace noPool;  // without a pool, each text has its own bytes
  CRecordText alone;
  noPool.Set(alone, "Artist", &first);
  EXPECT_TRUE(alone.IsOwnBlock());
  EXPECT_EQ(alone, "Artist");
}

TEST(RecordTextTest, SameTextTellsWhatEqualityTells) {
  // Every length around the eight bytes compared at a time, equal and differing at each place.
  for (std::size_t n = 0; n <= 25; ++n) {
    std::string a(n, 'x'), b(n, 'x');
    for (std::size_t i = 0; i < n; ++i) a[i] = b[i] = static_cast<char>('a' + i);
    EXPECT_TRUE(SameText(a, b)) << n;
    EXPECT_FALSE(SameText(a, a + "y")) << n;
    EXPECT_FALSE(SameText(a + "y", a)) << n;
    for (std::size_t i = 0; i < n; ++i) {
      std::string c = b;
      c[i] = '\0';
      EXPECT_FALSE(SameText(a, c)) << n << " " << i;
    }
  }
  EXPECT_TRUE(SameText(std::string_view(), ""));
}

}  // namespace
