#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "resources/PluginInfo.h"

TEST(PluginInfoTest, VersionIsComparedAsPlainText) {
  struct CCase {
    const char* m_szVersion;
    bool m_bAccepted;
  };
  // The results are those of a byte comparison with "3.1.0" as the lowest accepted text. "3.2"
  // passes at its third character, "10.0" fails because '1' sorts before '3', and "3.1." fails as
  // a mere prefix. Bytes compare as unsigned, so one that starts with 0xC3 sorts after the digits.
  const CCase cases[] = {{"3.1.0", true}, {"3.2", true},      {"4.0", true},   {"3.1.0.1", true},
                         {"3.1", false},  {"3.0.9", false},   {"10.0", false}, {"", false},
                         {"3.1.", false}, {"\xC3\xA9", true}, {"v4", true}};
  for (const CCase& c : cases)
    EXPECT_EQ(IsPluginVersionAccepted(c.m_szVersion), c.m_bAccepted) << c.m_szVersion;
  // The C comparison ends at a NUL byte.
  EXPECT_FALSE(
      IsPluginVersionAccepted(std::string("3.0\0"
                                          "9",
                                          5)));
  // The literal is split because "\00" would be read as one octal escape, leaving 6 characters
  // instead of 7.
  EXPECT_TRUE(
      IsPluginVersionAccepted(std::string("3.1.0\0"
                                          "0",
                                          7)));
}

TEST(PluginInfoTest, InformationComesFromStrings1000To1002) {
  CStringTable strings;
  strings.Parse("1000\tEnglish\n1001\t3.1.0\n1002\tOur translation\n1003\tNONE\n189\t< None >\n");
  const CPluginInfo info = PluginInfoFromStrings(strings, "/opt/melodrome/Plugins/English.rcc");
  // The fields are name, file name, version and credits. Text 1003 is in the table but has no
  // place in the result.
  EXPECT_EQ(info, (CPluginInfo{"English", "English.rcc", "3.1.0", "Our translation"}));
  // Missing texts give empty fields, while the file name still comes from the path.
  EXPECT_EQ(PluginInfoFromStrings(CStringTable(), "x.rcc"), (CPluginInfo{"", "x.rcc", "", ""}));
  EXPECT_EQ(NoPluginInfo(strings), (CPluginInfo{"< None >", "< None >", "< None >", "< None >"}));
  EXPECT_EQ(PluginFileName("plain.rcc"), "plain.rcc");
  EXPECT_EQ(PluginFileName("/a/b/"), "");
}

TEST(PluginInfoTest, LongTextsAreCutAtACharacterBoundary) {
  EXPECT_EQ(CutPluginText(std::string(300, 'x')).size(), kPluginTextLimit);
  // 253 ASCII bytes then "é" (two bytes): the "é" would straddle the limit and is left out.
  const std::string text = std::string(253, 'a') + "\xC3\xA9";
  // Cutting at 254 bytes would keep 0xC3 without its second byte, which is invalid UTF-8, so the
  // result is one byte shorter than the limit.
  EXPECT_EQ(CutPluginText(text), std::string(253, 'a'));
  EXPECT_EQ(CutPluginText("short"), "short");
  CStringTable strings;
  strings.Set(1002, std::string(500, 'c'));
  EXPECT_EQ(PluginInfoFromStrings(strings, "p.rcc").m_strCredits, std::string(254, 'c'));
}

TEST(PluginInfoTest, PluginFolderFollowsTheInstallation) {
  const struct {
    const char* installPath;
    const char* program;
    std::vector<std::string> folders;  // the folders that exist
    const char* expected;
  } cases[] = {
      // The setup program's folder wins while it is there.
      {"/home/u/.local/opt/melodrome",
       "/usr/bin",
       {"/home/u/.local/opt/melodrome/Plugins/", "/usr/share/melodrome/Plugins/"},
       "/home/u/.local/opt/melodrome/Plugins/"},
      {"/opt/melodrome", "/work/build/src/ui", {"/opt/melodrome/Plugins/"}, "/opt/melodrome/Plugins/"},
      // Removed since, it no longer hides the plug-in of a package, a home install or a build.
      {"/home/u/.local/opt/melodrome",
       "/usr/bin",
       {"/usr/share/melodrome/Plugins/"},
       "/usr/share/melodrome/Plugins/"},
      {"/opt/melodrome",
       "/home/u/.local/bin",
       {"/home/u/.local/share/melodrome/Plugins/"},
       "/home/u/.local/share/melodrome/Plugins/"},
      {"/opt/melodrome",
       "/work/build/src/ui",
       {"/work/build/src/ui/Plugins/"},
       "/work/build/src/ui/Plugins/"},
      // Nothing anywhere: the recorded folder stays the one named.
      {"/opt/melodrome/", "/usr/bin", {}, "/opt/melodrome/Plugins/"},
      // A build folder, or a program unpacked anywhere.
      {"", "/work/build/src/ui", {"/work/build/src/ui/Plugins/"}, "/work/build/src/ui/Plugins/"},
      {"", "/work/build/src/ui", {}, "/work/build/src/ui/Plugins/"},
      // Installed under a prefix: beside bin/ in share/.
      {"", "/usr/bin", {"/usr/share/melodrome/Plugins/"}, "/usr/share/melodrome/Plugins/"},
      {"",
       "/home/u/.local/bin",
       {"/home/u/.local/share/melodrome/Plugins/"},
       "/home/u/.local/share/melodrome/Plugins/"},
      {"", "/bin", {"/share/melodrome/Plugins/"}, "/share/melodrome/Plugins/"},
      // Plugins/ beside the program still comes first, and nothing found keeps it.
      {"", "/usr/bin", {"/usr/bin/Plugins/", "/usr/share/melodrome/Plugins/"}, "/usr/bin/Plugins/"},
      {"", "/usr/bin", {}, "/usr/bin/Plugins/"},
      {"", "/usr/sbin", {"/usr/share/melodrome/Plugins/"}, "/usr/sbin/Plugins/"},
      {"", "/opt/cabin", {"/opt/share/melodrome/Plugins/"}, "/opt/cabin/Plugins/"},
  };
  for (const auto& c : cases) {
    auto exists = [&](const std::string& folder) {
      return std::find(c.folders.begin(), c.folders.end(), folder) != c.folders.end();
    };
    EXPECT_EQ(PluginFolderFor(c.installPath, c.program, exists), c.expected)
        << c.installPath << " " << c.program;
  }
}
