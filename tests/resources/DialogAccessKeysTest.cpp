// The access keys of the dialog texts ("&" before the letter that Alt reaches), over every dialog
// file of the program and of the setup program, in each language: one key on each label and
// button, none on the texts that name nothing to reach, and no key twice in one dialog.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "resources/StringTable.h"

namespace fs = std::filesystem;

namespace {

// The folders of dialog texts, one language each.
const char* const kDialogFolders[] = {"resources/dialogs", "resources/english/dialogs",
                                      "resources/installer/dialogs", "resources/installer/english/dialogs"};

// By dialog file name, the texts that take no key: the caption (0, a window or tab title), texts
// that only explain, group boxes whose controls have keys of their own, read-only values' labels,
// and the Cancel of the setup program (Escape is its key). Every other text is a label with a
// field or a button, and takes exactly one.
const std::map<std::string, std::set<int>> kWithoutKey = {
    {"102.txt", {0, 2, 1000, 1003, 1005}},     // setup: Cancel, the introduction, "...", the group
    {"103.txt", {0}},                          // the tag page
    {"140.txt", {0, 2000}},                    // rows: the action group
    {"142.txt", {0, 2000, 2001}},              // columns: the order and alignment groups
    {"149.txt", {0, 1012}},                    // about: the version text
    {"150.txt", {0}},                          // credits
    {"152.txt", {0, 2000}},                    // favourites: the example
    {"171.txt", {0, 2000, 2001, 2002, 2003}},  // advanced: the groups and the unit
    {"178.txt", {0, 2002, 2003}},              // format definition: the case group, the preview
    {"179.txt", {0, 2001}},                    // renaming: the preview
    {"180.txt", {0}},                          // rename
    {"181.txt", {0, 2000, 2001}},              // export: the two groups
    {"185.txt", {0, 2000, 2001, 2002}},        // files: the groups and the advice
    {"188.txt", {0}},                          // the Tunelet
    {"189.txt", {0, 2001, 1086, 1087, 1088}},  // plug-ins: the information and its values
    {"191.txt", {0, 2000}},                    // tags from file names: the explanation
};

constexpr int kLargestControl = 65535;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The positions of the access keys of `text`: each "&" not part of "&&".
std::vector<std::size_t> KeyPositions(const std::string& text) {
  std::vector<std::size_t> keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
      continue;
    }
    keys.push_back(i + 1);
  }
  return keys;
}

struct CDialogFile {
  std::string folder;
  std::string name;
  CStringTable texts;
};

std::vector<CDialogFile> DialogFiles() {
  std::vector<CDialogFile> files;
  for (const char* folder : kDialogFolders) {
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(MELODROME_SOURCE_DIR) / folder)) {
      if (entry.path().extension() != ".txt") continue;
      CDialogFile file{folder, entry.path().filename().string(), {}};
      file.texts.Parse(ReadFile(entry.path()));
      files.push_back(std::move(file));
    }
  }
  return files;
}

}  // namespace

TEST(DialogAccessKeysTest, EveryLabelAndButtonHasAKeyOfItsOwnInItsDialog) {
  const std::vector<CDialogFile> files = DialogFiles();
  // Both languages of both programs.
  ASSERT_GE(files.size(), 2u * 15u);
  for (const CDialogFile& file : files) {
    SCOPED_TRACE(file.folder + "/" + file.name);
    const auto exempt = kWithoutKey.find(file.name);
    ASSERT_NE(exempt, kWithoutKey.end()) << "a new dialog: say here which of its texts take no key";
    std::map<char, int> used;  // key letter, lower-cased -> control
    for (int id = 0; id <= kLargestControl; ++id) {
      const std::string* text = file.texts.Find(id);
      if (text == nullptr) continue;
      SCOPED_TRACE("control " + std::to_string(id) + ": " + *text);
      const std::vector<std::size_t> keys = KeyPositions(*text);
      if (exempt->second.count(id) != 0) {
        // Shown as it stands (a title, a label with no field): an "&" would show.
        EXPECT_TRUE(keys.empty());
        continue;
      }
      ASSERT_EQ(keys.size(), 1u);
      ASSERT_LT(keys[0], text->size());
      const auto letter = static_cast<unsigned char>((*text)[keys[0]]);
      // A letter or digit every keyboard layout types with Alt.
      ASSERT_TRUE(letter < 0x80 && std::isalnum(letter));
      const char key = static_cast<char>(std::tolower(letter));
      const auto [other, fresh] = used.emplace(key, id);
      EXPECT_TRUE(fresh) << "'" << key << "' is also the key of control " << other->second;
    }
  }
}
