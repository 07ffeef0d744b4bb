/*
 * Converts texts between legacy encodings and UTF-8 with CTextCodec and compares the exact bytes.
 * Most tests go both ways or try the edges: characters that an encoding lacks, malformed UTF-8,
 * limits on the output size and names that are not known. The rest check that const codecs can be
 * used by several threads at once, and that both forms of Decode agree whatever the output string
 * held before.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(TextCodecTest, Windows1252RoundTripsEveryByte) {
  CTextCodec codec("windows-1252");
  ASSERT_TRUE(codec.IsValid());
  std::string all;
  // The loop starts at 1, so the zero byte is not part of the test.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = codec.Decode(all);
  EXPECT_EQ(codec.Encode(utf8), all);  // undefined bytes (81, 8D, 8F, 90, 9D) included
  // A byte without a character in the code page becomes the control character of the same number:
  // 81 gives U+0081, which is C2 81 in UTF-8. That is what lets Encode restore it.
  EXPECT_EQ(codec.Decode("\x80\x81\xE9"), "€\xC2\x81é");
}

TEST(TextCodecTest, ConversionsByCodePage) {
  // A hex escape in C++ takes all the hex digits that follow it, so the d in the Polish word is
  // written as \x64 to keep it out of \xF3.
  struct {
    const char* encoding;
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"windows-1252", "Caf\xE9 \x93quoted\x94", "Café “quoted”"},
      {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"ISO-8859-2", "\xA3\xF3\x64\xBC", "Łódź"},
      {"windows-1253", "\xC1\xE8\xDE\xED\xE1", "Αθήνα"},
  };
  for (auto& c : cases) {
    CTextCodec codec(c.encoding);
    ASSERT_TRUE(codec.IsValid()) << c.encoding;
    EXPECT_EQ(codec.Decode(c.bytes), c.utf8) << c.encoding;
    EXPECT_EQ(codec.Encode(c.utf8), c.bytes) << c.encoding;
  }
}

TEST(TextCodecTest, WhatTheCodePageCannotHoldBecomesAQuestionMark) {
  CTextCodec codec("windows-1252");
  // There is one question mark for each character, not for each byte: the three characters take 2
  // + 3 + 3 bytes in UTF-8.
  EXPECT_EQ(codec.Encode("Ж日本 ok"), "??? ok");
  EXPECT_EQ(codec.Encode("\xFF\xC3"), "\xFF\xC3");          // invalid UTF-8 is taken as Latin-1 bytes
  EXPECT_EQ(codec.Encode("\xED\xA0\x81"), "\xED\xA0\x81");  // a surrogate is not a character
}

TEST(TextCodecTest, CutsAtACharacterBoundary) {
  CTextCodec cp1252("windows-1252");
  // The limit counts bytes of the output, not of the input: the four letters take eight bytes in
  // UTF-8 but one each here, so three fit.
  EXPECT_EQ(cp1252.Encode("éééé", 3), "\xE9\xE9\xE9");
  EXPECT_EQ(cp1252.Encode("abc", 0), "");
  CTextCodec utf8("UTF-8");
  ASSERT_TRUE(utf8.IsValid());
  // The accented letter takes bytes 2 and 3, so a limit of 2 leaves it out whole. In the same way
  // a limit of 5 holds only the first of two characters of 3 bytes each.
  EXPECT_EQ(utf8.Encode("aé", 2), "a");
  EXPECT_EQ(utf8.Encode("aé", 3), "aé");
  EXPECT_EQ(utf8.Encode("日本", 5), "日");
  // Reading UTF-8 keeps invalid bytes as Latin-1 characters.
  EXPECT_EQ(utf8.Decode("ok\xFF"), "ok\xC3\xBF");
  // E6 97 is the start of a three-byte character that breaks off, so each byte is taken on its
  // own.
  EXPECT_EQ(utf8.Decode("\xE6\x97"), "\xC3\xA6\xC2\x97");
}

TEST(TextCodecTest, UnknownEncodingFallsBackToWindows1252) {
  CTextCodec codec("no-such-code-page");
  // IsValid is how a caller learns of the fallback. The codec still converts, and Name keeps what
  // was asked for.
  EXPECT_FALSE(codec.IsValid());
  EXPECT_EQ(codec.Name(), "no-such-code-page");
  EXPECT_EQ(codec.Decode("\x80"), "€");
  EXPECT_FALSE(CTextCodec("").IsValid());
}

TEST(TextCodecTest, SharedBetweenThreads) {
  const CTextCodec table("windows-1251");
  const CTextCodec locked("UTF-8");
  std::vector<std::thread> threads;
  // Each thread adds to its own element, so the counters need no lock. They are read only after
  // all threads have been joined.
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i)
        good[static_cast<std::size_t>(t)] +=
            table.Decode("\xCF\xF0\xE8") == "При" && locked.Encode("日本", 3) == "日";
    });
  }
  for (auto& th : threads) th.join();
  for (int g : good) EXPECT_EQ(g, 500);
}

TEST(TextCodecTest, PlainAndAccentedTextsOfEveryLength) {
  // Plain ASCII is taken eight bytes at a time: an accented letter at every place of texts around
  // those steps must still be seen.
  CTextCodec codec("windows-1252");
  // Lengths up to 25 cover three full steps of eight and one byte more, as well as texts shorter
  // than one step.
  for (std::size_t length = 0; length <= 25; ++length) {
    std::string plain;
    for (std::size_t i = 0; i < length; ++i) plain.push_back(static_cast<char>('a' + i));
    EXPECT_EQ(codec.Decode(plain), plain);
    for (std::size_t at = 0; at < length; ++at) {
      std::string bytes = plain;
      bytes[at] = '\xE9';
      const std::string expected = plain.substr(0, at) + "é" + plain.substr(at + 1);
      EXPECT_EQ(codec.Decode(bytes), expected) << length << " " << at;
    }
  }
  // Eight plain bytes fill one step exactly, and the letter is the first byte after it.
  CTextCodec cyrillic("windows-1251");
  EXPECT_EQ(cyrillic.Decode("abcdefgh\xCF"), "abcdefghП");
}

TEST(TextCodecTest, DecodesIntoAStringThatHeldAnotherText) {
  CTextCodec table("windows-1252"), locked("UTF-8");
  struct {
    const CTextCodec* codec;
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {&table, "short", "short"},
      {&table, "a text longer than any inline one", "a text longer than any inline one"},
      {&table, "Caf\xE9", "Café"},
      {&table, "", ""},
      {&locked, "ok\xFF", "ok\xC3\xBF"},
  };
  // The earlier contents are short and long, so that the output both reuses and outgrows its room.
  // Decode must replace them: appending, or leaving an old tail behind a shorter text, would fail.
  for (const std::string before : {"", "<Undefined>", "a previous text longer than the inline room"}) {
    for (const auto& c : cases) {
      std::string out = before;
      c.codec->Decode(c.bytes, out);
      EXPECT_EQ(out, c.utf8) << before << " / " << c.bytes;
      EXPECT_EQ(out, c.codec->Decode(c.bytes));
    }
  }
}
