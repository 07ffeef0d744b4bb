#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "rename_export/RecordFixture.h"
#include "rename_export/RenameFiles.h"
#include "support/TempFolder.h"

using test_support::CTempFolder;

// The preview of a rename says, file by file and in the order of the renames, which name each
// file will bear and why one keeps its own; the renames then do exactly that.
TEST(RenamePreviewTest, SaysWhatTheRenamesThenDo) {
  using Outcome = CRenamePreview::Outcome;
  const CRecordFixture fixture;
  const CTempFolder dir("melodrome-rename-preview");
  const struct {
    const char* name;
    const char* newName;
    Outcome outcome;
    std::size_t earlier;
    const char* bears;  // the name afterwards
  } cases[] = {
      {"a.mp3", "Taken.mp3", Outcome::Exists, 0, "a.mp3"},  // another file's name
      {"b.mp3", "New.mp3", Outcome::Renamed, 0, "New.mp3"},
      {"c.mp3", "New.mp3", Outcome::SameAsEarlier, 1, "c.mp3"},  // b takes it first
      {"d.mp3", "d.mp3", Outcome::Unchanged, 0, "d.mp3"},
      {"e.mp3", "", Outcome::Invalid, 0, "e.mp3"},
      {"f.mp3", "b.mp3", Outcome::Renamed, 0, "b.mp3"},   // freed by b before
      {"g.mp3", "h.mp3", Outcome::Exists, 0, "g.mp3"},    // h is renamed only after
      {"h.mp3", "H?.mp3", Outcome::Renamed, 0, "H.mp3"},  // cleaned as Rename cleans it
      {"i.mp3", "..", Outcome::Invalid, 0, "i.mp3"},
      {"j.mp3", "a.mp3", Outcome::Exists, 0, "j.mp3"},  // a kept its name
  };
  dir.Write("Taken.mp3", "someone else's");
  std::vector<std::unique_ptr<CMp3File>> owned;
  std::vector<CAudioFile*> records;
  std::map<const CAudioFile*, std::string> newNames;
  for (const auto& c : cases) {
    dir.Write(c.name, c.name);
    owned.push_back(fixture.Mp3(c.name, "A", "T"));
    owned.back()->m_strLocation = dir.Path();
    records.push_back(owned.back().get());
    newNames[owned.back().get()] = c.newName;
  }
  const auto newName = [&](const CAudioFile& record) { return newNames.at(&record); };
  const std::vector<CRenamePreview> preview = PreviewRenames(records, newName);
  ASSERT_EQ(preview.size(), std::size(cases));
  for (std::size_t i = 0; i < preview.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(preview[i].m_pRecord, records[i]);
    EXPECT_EQ(preview[i].m_strOldName, cases[i].name);
    EXPECT_EQ(preview[i].m_eOutcome, cases[i].outcome);
    if (cases[i].outcome == Outcome::SameAsEarlier) {
      EXPECT_EQ(preview[i].m_nEarlier, cases[i].earlier);
    }
    EXPECT_EQ(preview[i].KeepsItsName(),
              cases[i].outcome != Outcome::Renamed && cases[i].outcome != Outcome::Unchanged);
  }
  EXPECT_EQ(preview[7].m_strNewName, "H.mp3");
  EXPECT_EQ(RenamedCount(preview), 3u);
  // Nothing was touched.
  for (const auto& c : cases) EXPECT_TRUE(std::filesystem::exists(dir / c.name)) << c.name;

  const CRenameReport report = RenameRecords(records, newName);
  EXPECT_EQ(report.m_renamed.size(), 3u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(std::string(records[i]->m_strFileName), cases[i].bears) << cases[i].name;
    EXPECT_TRUE(std::filesystem::exists(dir / cases[i].bears)) << cases[i].name;
  }
  EXPECT_EQ(report.m_kept.size(), 6u);  // every one that keeps its name, the unchanged one aside
}

// A record that names no file on disk (a stream, one without folder) cannot be renamed.
TEST(RenamePreviewTest, RecordsOffTheDisk) {
  const CRecordFixture fixture;
  auto stream = fixture.Mp3("live", "A", "T");
  stream->m_strLocation = "http://radio.example";
  auto bare = fixture.Mp3("x.mp3", "A", "T");
  bare->m_strLocation = "";
  const std::vector<CRenamePreview> preview =
      PreviewRenames({stream.get(), bare.get()}, [](const CAudioFile&) { return std::string("y.mp3"); });
  for (const CRenamePreview& entry : preview) EXPECT_EQ(entry.m_eOutcome, CRenamePreview::Outcome::Invalid);
}
