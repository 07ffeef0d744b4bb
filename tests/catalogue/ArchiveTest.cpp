/*
 * Checks the byte format that CArchive stores and loads: integers low byte first, and texts behind
 * a length prefix that grows with the text. An archive is made for one direction, and the bytes a
 * storing one collects are handed to a loading one, which must read them in the order they were
 * written because nothing in them marks a type. The other tests pin down how loading fails, that
 * buffer growth leaves no trace in the output, and when a stored integer can be patched.
 */
#include "catalogue/Archive.h"

#include <gtest/gtest.h>

TEST(Archive, WritesLittleEndianIntegersAndPrefixedTexts) {
  CArchive ar = CArchive::ForStoring();
  ar.WriteInt32(0x01020304);
  ar.WriteInt32(-2);
  ar.WriteByte(0xAB);
  ar.WriteString("CACHEV310");
  // The literal is split after \x09 because the C, A and C that follow are hex digits and would
  // join the escape.
  EXPECT_EQ(ar.Data(), std::string("\x04\x03\x02\x01\xFE\xFF\xFF\xFF\xAB\x09"
                                   "CACHEV310",
                                   19));
}

TEST(Archive, ChoosesTheTextPrefixByLength) {
  struct Case {
    std::size_t length;
    std::string prefix;
  };
  // Lengths on both sides of each switch: one byte up to 254, FF and two bytes up to 0xFFFD, then
  // FF FF FF and four bytes. 70000 is 0x11170, stored as 70 11 01 00. Prefixes holding a zero byte
  // need an explicit size, or the string would end there.
  for (const Case& c :
       {Case{0, std::string("\x00", 1)}, Case{254, "\xFE"}, Case{255, std::string("\xFF\xFF\x00", 3)},
        Case{0xFFFD, "\xFF\xFD\xFF"}, Case{0xFFFE, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
        Case{70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)}}) {
    std::string text(c.length, 'x');
    CArchive out = CArchive::ForStoring();
    out.WriteString(text);
    ASSERT_EQ(out.Data().size(), c.prefix.size() + c.length) << c.length;
    EXPECT_EQ(out.Data().substr(0, c.prefix.size()), c.prefix) << c.length;
    CArchive in = CArchive::ForLoading(out.Data());
    std::string back;
    EXPECT_TRUE(in.ReadString(back));
    EXPECT_EQ(back, text);
    EXPECT_TRUE(in.AtEnd());
  }
}

TEST(Archive, EveryTruncationFailsAndLeavesTheOutputsAlone) {
  CArchive out = CArchive::ForStoring();
  out.WriteString("abc");
  out.WriteInt32(77);
  out.WriteString(std::string(300, 'y'));
  out.WriteByte(5);
  const std::string full = out.Data();
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    CArchive in = CArchive::ForLoading(std::string_view(full).substr(0, cut));
    std::string a = "keep", b = "keep";
    std::int32_t n = -9;
    std::uint8_t byte = 9;
    // The final byte is the last of the stored bytes, so every cut loses it and the chain stops at
    // or before ReadByte.
    bool ok = in.ReadString(a) && in.ReadInt32(n) && in.ReadString(b) && in.ReadByte(byte);
    EXPECT_FALSE(ok) << cut;
    EXPECT_TRUE(in.Failed()) << cut;
    EXPECT_EQ(byte, 9) << cut;
    // Once failed, a later read fails too even where bytes remain.
    std::uint8_t again = 0;
    EXPECT_FALSE(in.ReadByte(again));
  }
}

TEST(Archive, RefusesPrefixesThisFormatNeverWrites) {
  // FF FE FF would be a two-byte length of 0xFFFE, which the writer stores in the four-byte form
  // instead. The other two are four-byte lengths of 0xFFFFFFFF and 0x80000000.
  for (std::string bytes :
       {std::string("\xFF\xFE\xFF\x01\x41", 5), std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7),
        std::string("\xFF\xFF\xFF\x00\x00\x00\x80", 7)}) {
    CArchive in = CArchive::ForLoading(bytes);
    std::string text;
    EXPECT_FALSE(in.ReadString(text));
    EXPECT_TRUE(in.Failed());
  }
}

TEST(Archive, SerializeGoesBothWays) {
  std::int32_t n = 42;
  std::uint8_t b = 7;
  std::string s = "text";
  CArchive out = CArchive::ForStoring();
  EXPECT_TRUE(out.Serialize(n) && out.Serialize(b) && out.Serialize(s));
  std::int32_t n2 = 0;
  std::uint8_t b2 = 0;
  std::string s2;
  CArchive in = CArchive::ForLoading(out.Data());
  EXPECT_TRUE(in.IsLoading());
  EXPECT_TRUE(in.Serialize(n2) && in.Serialize(b2) && in.Serialize(s2));
  EXPECT_EQ(n2, 42);
  EXPECT_EQ(b2, 7);
  EXPECT_EQ(s2, "text");
}

// The stored bytes must not depend on how the writes fall against the buffer's growth: reserved
// or not, read out in the middle, taken and written again.
TEST(Archive, StoresTheSameBytesHoweverTheBufferGrows) {
  std::string expected;
  auto write = [&expected](CArchive& ar, int i) {
    const std::string text(static_cast<std::size_t>(i * 37 % 300), static_cast<char>('a' + i % 26));
    ar.WriteString(text);
    ar.WriteInt32(i);
    ar.WriteByte(static_cast<std::uint8_t>(i));
    // Lengths stay below 300, so two prefix forms are enough here: i = 7 gives 259 characters and
    // the prefix FF 03 01.
    if (text.size() < 0xFF) {
      expected += static_cast<char>(text.size());
    } else {
      expected += std::string("\xFF", 1) + static_cast<char>(text.size() & 0xFF) +
                  static_cast<char>(text.size() >> 8);
    }
    expected += text;
    expected +=
        std::string{static_cast<char>(i & 0xFF), static_cast<char>(i >> 8), 0, 0, static_cast<char>(i)};
  };
  for (std::size_t reserve : {0, 10, 5000, 1 << 20}) {
    expected.clear();
    CArchive ar = CArchive::ForStoring();
    ar.Reserve(reserve);
    for (int i = 0; i < 400; ++i) {
      write(ar, i);
      if (i % 97 == 0) {
        EXPECT_EQ(ar.Data(), expected) << reserve << " " << i;
      }
    }
    EXPECT_EQ(ar.StoredSize(), expected.size());
    EXPECT_EQ(ar.TakeData(), expected) << reserve;
    EXPECT_EQ(ar.Data(), "");
    expected.clear();
    write(ar, 3);
    EXPECT_EQ(ar.Data(), expected);
  }
}

TEST(Archive, OverwritesOnlyAnIntegerAlreadyStored) {
  CArchive ar = CArchive::ForStoring();
  ar.WriteByte(1);
  ar.WriteInt32(0);
  ar.OverwriteInt32(1, 0x0A0B0C0D);
  // Past the stored bytes, or partly so: nothing changes.
  ar.OverwriteInt32(2, -1);
  ar.OverwriteInt32(5, -1);
  // The largest offset plus four wraps round to 3, so a bounds check on that sum would let it
  // through.
  ar.OverwriteInt32(std::size_t(-1), -1);
  EXPECT_EQ(ar.Data(), std::string("\x01\x0D\x0C\x0B\x0A", 5));
}
