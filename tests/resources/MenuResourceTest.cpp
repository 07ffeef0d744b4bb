/*
 * Pins down how the text forms of menus, accelerators, dialogs and string tables are parsed and
 * found. Literal scripts go through the parsers first, with the count of skipped lines or the
 * error line checked beside the result; then the program's embedded resources run through the same
 * parsers, so a mistyped line in a built-in menu fails here. Outline flattens a parsed menu into
 * one string, which lets a whole tree be compared in one expectation. The last test puts in a
 * module of its own that holds a single file, to show what the loaders give when the rest is
 * absent.
 */
#include "resources/MenuResource.h"

#include <gtest/gtest.h>

#include <string>

#include "resources/ResourceModule.h"

namespace {

// The captions of `items`, separators as "-", popups as "TEXT(...)".
std::string Outline(const std::vector<CMenuItem>& items) {
  std::string out;
  for (const CMenuItem& item : items) {
    // Each kind of item adds some text, so `out` is empty only before the first one and no
    // separator is lost. An empty popup still shows as "()".
    if (!out.empty()) out += ";";
    switch (item.m_kind) {
      case CMenuItem::Kind::Separator:
        out += "-";
        break;
      case CMenuItem::Kind::Command:
        out += std::to_string(item.m_nCommand) + " " + item.m_strText;
        break;
      case CMenuItem::Kind::Popup:
        out += item.m_strText + "(" + Outline(item.m_items) + ")";
        break;
    }
  }
  return out;
}

}  // namespace

TEST(MenuResource, ParsesNestedPopupsSeparatorsAndEscapes) {
  CMenuResource menu;
  const CMenuParseResult r = ParseMenuResource(
      "# comment\r\n"
      "popup\t&Fichier\n"
      "  item\t32816\t32816\tA&dresse...\\tF2\n"
      "\tseparator\n"
      "\tpopup\tSous\n"
      "\t\titem\t1\t0\tA\\\\B\n"
      "\tend\n"
      "\tunknown line\n"
      "\titem\tnot-a-number\t1\tX\n"
      "end\n"
      "popup\t&?\n"
      "end\n",
      menu);
  EXPECT_TRUE(r.m_bOk);
  // The two are the unknown line and the item whose command is no number. Neither makes the parse
  // fail, and the comment line is not counted.
  EXPECT_EQ(r.m_nSkippedLines, 2);
  EXPECT_EQ(Outline(menu.m_items), "&Fichier(32816 A&dresse...\tF2;-;Sous(1 A\\B));&?()");
  // Command 1 sits in the inner popup, so the search has to go down through the levels. The
  // assertion comes first because the next line dereferences the result.
  ASSERT_NE(menu.FindCommand(1), nullptr);
  EXPECT_EQ(menu.FindCommand(1)->m_nPrompt, 0);
  EXPECT_EQ(menu.FindCommand(32816)->m_nPrompt, 32816);
  EXPECT_EQ(menu.FindCommand(2), nullptr);
  EXPECT_EQ(menu.FirstPopup()->m_strText, "&Fichier");
}

TEST(MenuResource, StructuralFaultsAreReportedNotCrashed) {
  struct Case {
    const char* text;
    bool ok;
    int errorLine;
  };
  std::string deep;
  for (int i = 0; i < 12; ++i) deep += "popup\tP\n";
  for (const Case& c :
       {Case{"", false, 0}, Case{"# only a comment\n", false, 0}, Case{"end\n", false, 1},
        Case{"popup\tA\nitem\t1\t1\tx\n", false, 2}, Case{"popup\tA\nend\nend\n", false, 3},
        Case{deep.c_str(), false, 9}, Case{"item\t5\t5\tTop level\n", true, 0}, Case{"popup\tA", false, 1}}) {
    CMenuResource menu;
    const CMenuParseResult r = ParseMenuResource(c.text, menu);
    EXPECT_EQ(r.m_bOk, c.ok) << c.text;
    EXPECT_EQ(r.m_nErrorLine, c.errorLine) << c.text;
  }
}

TEST(MenuResource, CaptionMarksAndShortcut) {
  // The caption ends at the tab, a single "&" is dropped and "&&" stands for one "&". A lone "&"
  // at the very end has no letter to mark and is dropped too.
  EXPECT_EQ(MenuTextWithoutMarks("A&dresse...\tF2"), "Adresse...");
  EXPECT_EQ(MenuTextWithoutMarks("Rock && &Roll"), "Rock & Roll");
  EXPECT_EQ(MenuTextWithoutMarks("trailing&"), "trailing");
  EXPECT_EQ(MenuShortcutText("&Propriétés...\tCtrl+Entrée"), "Ctrl+Entrée");
  EXPECT_EQ(MenuShortcutText("&Quitter"), "");
}

TEST(MenuResource, AcceleratorKeysModifiersAndBadLines) {
  CAcceleratorTable table;
  const int skipped = ParseAcceleratorTable(
      "# keys\nctrl+a\t57642\nShift+Tab\t57681\nAlt+Backspace\t57643\nCtrl+Shift+f12\t7\n"
      "Ctrl+Ctrl+A\t1\nHyper+A\t1\nCtrl+\t1\nF25\t1\nF0\t1\nCtrl+A\n\tF6\t57680\nCtrl+Enter\tx\n",
      table);
  // Refused: the doubled Ctrl, the unknown Hyper, the missing key, F25, F0, the line without a
  // command and the command "x". The comment does not count, and the tab before F6 does no harm.
  EXPECT_EQ(skipped, 7);
  ASSERT_EQ(table.m_keys.size(), 5u);
  // Key names are stored in one spelling whatever the file uses: "a" becomes "A" here and "f12"
  // becomes "F12" below.
  EXPECT_EQ(table.m_keys[0].m_strKey, "A");
  EXPECT_EQ(table.m_keys[0].m_modifiers, unsigned{CAccelerator::Ctrl});
  EXPECT_EQ(table.m_keys[1].m_strKey, "Tab");
  EXPECT_EQ(table.m_keys[1].m_modifiers, unsigned{CAccelerator::Shift});
  EXPECT_EQ(table.m_keys[3].m_strKey, "F12");
  EXPECT_EQ(table.m_keys[3].m_modifiers, unsigned{CAccelerator::Ctrl | CAccelerator::Shift});
  EXPECT_EQ(table.m_keys[4].m_strKey, "F6");
  EXPECT_EQ(table.KeysOf(57643).size(), 1u);
}

// The program's own menus and accelerators, as the frame and the panes load them.
TEST(MenuResource, BuiltInMenusAndAcceleratorsParseCompletely) {
  const CEmbeddedResourceModule module(Language::French);
  for (int id : {128, 141, 181, 182, 185, 186}) {
    const std::optional<std::string> text = module.ReadFile(MenuPath(id));
    ASSERT_TRUE(text) << id;
    CMenuResource menu;
    const CMenuParseResult r = ParseMenuResource(*text, menu);
    EXPECT_TRUE(r.m_bOk) << id;
    // Checked apart from m_bOk, because a skipped line leaves the parse successful and would just
    // drop an entry from the menu.
    EXPECT_EQ(r.m_nSkippedLines, 0) << id;
    ASSERT_NE(menu.FirstPopup(), nullptr) << id;
  }
  const std::optional<CMenuResource> main = LoadMenu(module, 128);
  ASSERT_TRUE(main);
  ASSERT_EQ(main->m_items.size(), 5u);
  EXPECT_EQ(main->m_items[0].m_strText, "&Fichier");
  EXPECT_EQ(main->m_items[0].m_items.size(), 17u);
  EXPECT_EQ(main->FindCommand(32773)->m_strText, "&Propriétés...\tCtrl+Entrée");
  EXPECT_EQ(Outline(main->m_items[3].m_items[0].m_items),
            "59392 Bou&tons standards;32783 &Barre d'adresses;-;32784 &Etiquettes texte");
  // The menu returned by LoadMenu lives until the end of this statement, long enough for Outline
  // to build its own string from it.
  EXPECT_EQ(Outline(LoadMenu(module, 181)->FirstPopup()->m_items),
            "59409 &Grandes icônes;59408 &Petites icônes;59410 &Liste;59411 &Détail");

  const std::optional<std::string> accel = module.ReadFile(AcceleratorPath(128));
  ASSERT_TRUE(accel);
  CAcceleratorTable table;
  EXPECT_EQ(ParseAcceleratorTable(*accel, table), 0);
  EXPECT_EQ(table.m_keys.size(), 26u);
  EXPECT_EQ(table.KeysOf(57634).size(), 2u);  // Ctrl+C and Ctrl+Insert
  EXPECT_EQ(table.KeysOf(57680).size(), 2u);  // F6 and Tab
  // An absent number gives an empty accelerator table but no menu at all, so callers must test the
  // result of LoadMenu before using it.
  EXPECT_EQ(LoadAccelerators(module, 999).m_keys.size(), 0u);
  EXPECT_FALSE(LoadMenu(module, 999));
}

// The program speaks English outside a French locale: its own English menus and dialog texts,
// the same accelerators in both languages.
TEST(ResourceModule, BuiltInMenusAndDialogsFollowTheLanguage) {
  const CEmbeddedResourceModule english(Language::English);
  const CEmbeddedResourceModule french(Language::French);
  struct Case {
    int menu;
    int command;
    const char* english;
    const char* french;
  };
  const Case cases[] = {{128, 32773, "P&roperties...\tCtrl+Enter", "&Propriétés...\tCtrl+Entrée"},
                        {141, 32804, "P&laylist", "&Playlist"},
                        {181, 59409, "Lar&ge icons", "&Grandes icônes"}};
  for (const Case& c : cases) {
    const std::optional<CMenuResource> en = LoadMenu(english, c.menu);
    const std::optional<CMenuResource> fr = LoadMenu(french, c.menu);
    ASSERT_TRUE(en && fr) << c.menu;
    ASSERT_NE(en->FindCommand(c.command), nullptr) << c.menu;
    EXPECT_EQ(en->FindCommand(c.command)->m_strText, c.english) << c.menu;
    EXPECT_EQ(fr->FindCommand(c.command)->m_strText, c.french) << c.menu;
  }
  EXPECT_EQ(LoadDialogTexts(english, 103).Get(0), "ID3 tag");
  EXPECT_EQ(english.ReadFile(AcceleratorPath(128)), french.ReadFile(AcceleratorPath(128)));
  EXPECT_EQ(LoadStringTable(english, Language::English).Get(113), "Play");
}

TEST(ResourceModule, PathsByNumberAndStringTableLanguageFallback) {
  EXPECT_EQ(StringTablePath(Language::French), "strings/1036.txt");
  EXPECT_EQ(AcceleratorPath(128), "menus/accel128.txt");
  EXPECT_EQ(BitmapPath(160), "bitmaps/160.png");
  EXPECT_EQ(IconPath(177), "icons/177.png");
  EXPECT_EQ(AnimationPath(166), "animation/166.gif");
  EXPECT_EQ(DialogPath(103), "dialogs/103.txt");

  class COnlyEnglish final : public IResourceModule {
  public:
    std::optional<std::string> ReadFile(std::string_view path) const override {
      // Knows one path only. Any other request, the French table included, is answered as absent,
      // which is what sends the loader to its fallback.
      if (path == "strings/1033.txt") return std::string("57344\tTitle\n");
      return std::nullopt;
    }
    std::string Name() const override { return "test"; }
  };
  const COnlyEnglish module;
  EXPECT_EQ(LoadStringTable(module, Language::French).Get(57344), "Title");
  // The language reported is that of the table really found, not the one asked for.
  EXPECT_EQ(StringTableLanguage(module, Language::French), Language::English);
  EXPECT_EQ(StringTableLanguage(module, Language::English), Language::English);
  const CEmbeddedResourceModule both(Language::English);
  // The language given to the embedded module does not limit its string tables: built for English,
  // it still finds the French one.
  EXPECT_EQ(StringTableLanguage(both, Language::French), Language::French);
  EXPECT_EQ(StringTableLanguage(both, Language::English), Language::English);
  EXPECT_EQ(LoadDialogTexts(module, 103).Size(), 0u);
}
