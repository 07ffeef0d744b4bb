// The undo history as the change path keeps it: a tag edit, a rename or several steps taken back
// to the exact bytes and names, the catalogue and its caches following; a file changed since by
// anyone else left alone.
#include "catalogue/ChangeHistory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "audio/TagWrite.h"
#include "catalogue/CacheFile.h"
#include "catalogue/MelodromeDoc.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/Files.h"
#include "support/Mp3Bytes.h"
#include "support/RecordStrings.h"
#include "support/RecordingReporter.h"
#include "support/TempFolder.h"

using namespace test_support;
using namespace std::string_literals;

namespace {

// Opens a document on a folder of three MP3 files and plays the part of the user's commands.
// EditTags and Rename first change the files on disk, then hand the document one batch, which
// becomes one step; Undo takes that step back out.
class ChangeHistoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::error_code ec;
    // The folder is cleared first because LeavesFilesChangedSinceAloneAndNamesThem calls SetUp
    // again for each of its cases. On the first call there is nothing to remove, and the error
    // code keeps that from throwing.
    std::filesystem::remove_all(m_temp / "m", ec);
    CDocumentServices services;
    services.m_pAudioOptions = &m_options;
    services.m_pStrings = &m_strings;
    services.m_pReporter = &m_reporter;
    services.m_pSettingsStore = &m_store;
    m_doc = std::make_unique<CMelodromeDoc>(services, m_settings);
    m_doc->Search().SetReadThreads(1);
    // Three files: two with an ID3v2 tag with room to spare, one without.
    for (const char* name : {"a", "b"}) {
      // The s suffix matters: it keeps the leading zero byte, which is the text encoding byte of
      // an ID3v2 text frame. A plain literal would end at that zero and leave the frame empty.
      m_original[name] =
          Id3v2TagBytes(3, Id3v2Frame("TIT2", "\0Song "s + name) + Id3v2Frame("TPE1", "\0Artist"s), 200) +
          MpegFrames(3) + Id3v1Block("Song "s + name, "Artist", "Album", "2001", "", 17);
      m_temp.Write("m/"s + name + ".mp3", m_original[name]);
    }
    m_original["c"] = MpegFrames(3) + Id3v1Block("Song c", "Artist", "Album", "2001", "", 17);
    m_temp.Write("m/c.mp3", m_original["c"]);
    ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
    ASSERT_EQ(m_doc->GetFileList().size(), 3u);
  }

  // Looks a record up by its current file name, extension included, so after a rename only the new
  // name finds it. A miss fails the test but still returns the first record, since a reference has
  // to refer to something. The cast holds because SetUp writes nothing but .mp3 files.
  CMp3File& Record(const std::string& name) {
    for (CAudioFile* record : m_doc->GetFileList())
      if (record->m_strFileName == name) return static_cast<CMp3File&>(*record);
    ADD_FAILURE() << "no record " << name;
    return static_cast<CMp3File&>(*m_doc->GetFileList()[0]);
  }

  // A tag edit of `names` as a command makes it: each file written, its record read again, one
  // batch through the change path.
  void EditTags(const std::vector<std::string>& names, const CTagValues& values,
                EditKind kind = EditKind::TagEdit) {
    std::vector<CFileChange> changes;
    for (const std::string& name : names) {
      CMp3File& record = Record(name);
      // The write reports in written.undo what is needed to put the old bytes back, so that must
      // travel with the change below.
      const CTagWriteResult written =
          WriteMp3Tags(record.GetFilePath(), values, record.TagFields(), m_options);
      // A failed ASSERT leaves only this helper, before the batch is applied; the calling test
      // runs on.
      ASSERT_TRUE(written.Ok());
      // The record takes its tags from a fresh read of the file rather than from the values, so it
      // shows what was really written.
      CMp3File fresh(m_options);
      ASSERT_EQ(fresh.Load(record.m_strLocation, record.m_strFileName, ""), 1);
      record.TakeTagsOf(fresh);
      changes.push_back(CFileChange::Retagged(record).Undoable(kind, written.undo));
    }
    m_doc->ApplyFileChanges(changes, IndexRebuild::Now);
  }

  void Rename(const std::vector<std::pair<std::string, std::string>>& names) {
    std::vector<CFileChange> changes;
    for (const auto& [from, to] : names) {
      CMp3File& record = Record(from);
      // The old path is copied before the rename, because afterwards the record gives the new one.
      // It is all a rename needs to be undone, so Undoable gets no undo data here.
      const std::string old = record.GetFilePath();
      ASSERT_TRUE(record.Rename(to));
      changes.push_back(CFileChange::Renamed(old, record).Undoable(EditKind::Rename));
    }
    m_doc->ApplyFileChanges(changes, IndexRebuild::Deferred);
  }

  // Edit > Undo: the last step taken out, its files undone, the catalogue told. The files left
  // alone, by name.
  std::vector<std::string> Undo() {
    // TakeLast removes the step from the history, so a second call goes on to the step before it.
    CUndoStep step = m_doc->History().TakeLast();
    std::vector<CUndoneFile> undone;
    std::vector<std::string> leftAlone;
    // Files go back in reverse order. Had a batch renamed b to c and then a to b, the name b would
    // have to be freed first before c could return to it.
    for (auto file = step.m_files.rbegin(); file != step.m_files.rend(); ++file) {
      // Inserting at the front turns the results round again, so undone[i] belongs to
      // step.m_files[i] when FinishUndo gets both.
      undone.insert(undone.begin(), UndoFile(*file, m_options));
      // Any result but Restored counts as left alone; the name kept is the last part of the path
      // the file had after the step.
      if (undone.front().eResult != CUndoneFile::Result::Restored)
        leftAlone.insert(leftAlone.begin(), file->m_strPath.substr(file->m_strPath.rfind('/') + 1));
    }
    m_doc->FinishUndo(step, undone);
    return leftAlone;
  }

  std::string File(const std::string& rel) { return ReadFile(m_temp / ("m/" + rel)); }
  // Declaration order matters from here on: m_options is built from m_strings, and m_doc comes
  // after the objects its services point to, so it is destroyed before them.
  CTempFolder m_temp;
  CStringTable m_strings = RecordStrings();
  CAudioOptions m_options{m_strings};
  CRecordingReporter m_reporter;
  CAppSettings m_settings;
  CMemorySettingsStore m_store;
  std::unique_ptr<CMelodromeDoc> m_doc;
  // The bytes first written, keyed by name without extension: m_original["a"] belongs to a.mp3.
  std::map<std::string, std::string> m_original;
};

CTagValues Title(const std::string& title) {
  CTagValues values;
  values.SetTitle(title);
  return values;
}

CTagValues Artist(const std::string& artist) {
  CTagValues values;
  values.SetArtist(artist);
  return values;
}

}  // namespace

TEST_F(ChangeHistoryTest, UndoesATagEditToTheExactBytes) {
  // One of the three gets an ID3v2 tag it did not have: a title longer than ID3v1 holds.
  EditTags({"a.mp3", "b.mp3", "c.mp3"}, Title(std::string(40, 'N')));
  ASSERT_EQ(m_doc->History().StepCount(), 1u);
  // This points into the history, so it is read before Undo takes the step out.
  const CUndoStep* step = m_doc->History().Last();
  EXPECT_EQ(step->m_eKind, EditKind::TagEdit);
  EXPECT_EQ(step->m_files.size(), 3u);
  EXPECT_EQ(Record("a.mp3").m_strTitle, std::string(40, 'N'));
  EXPECT_TRUE(Undo().empty());
  // For c.mp3 equal bytes mean that the whole added ID3v2 tag is gone again, not just its title.
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(File(name + ".mp3"s), m_original[name]) << name;
  EXPECT_EQ(Record("a.mp3").m_strTitle, "Song a");
  EXPECT_EQ(Record("c.mp3").m_strTitle, "Song c");
  EXPECT_TRUE(m_doc->History().IsEmpty());
  // The cache holds what the files hold again.
  EXPECT_EQ(ReadFile(m_temp / "m/mp3cache.tdx"), m_doc->ComposeCache(m_temp / "m"));
}

// Three steps build on each other: a tag edit of a.mp3, a rename of it to x.mp3, then a tag edit
// of x.mp3. The first was recorded under the name a.mp3, so it can only be undone once the rename
// has been.
TEST_F(ChangeHistoryTest, UndoesSeveralStepsBackInTurn) {
  CTagValues first = Title("First edit");
  first.SetTrack(9);
  EditTags({"a.mp3"}, first);
  ASSERT_EQ(Record("a.mp3").Track(), 9);
  Rename({{"a.mp3", "x.mp3"}, {"b.mp3", "y.mp3"}});
  EditTags({"x.mp3", "c.mp3"}, Artist("Someone else"));
  ASSERT_EQ(m_doc->History().StepCount(), 3u);
  EXPECT_EQ(m_doc->History().Last()->m_eKind, EditKind::TagEdit);

  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(Record("x.mp3").m_strArtist, "Artist");
  EXPECT_EQ(File("c.mp3"), m_original["c"]);
  EXPECT_EQ(m_doc->History().Last()->m_eKind, EditKind::Rename);

  EXPECT_TRUE(Undo().empty());
  EXPECT_TRUE(std::filesystem::exists(m_temp / "m/a.mp3"));
  EXPECT_FALSE(std::filesystem::exists(m_temp / "m/x.mp3"));
  EXPECT_EQ(File("b.mp3"), m_original["b"]);
  // Undoing the rename moves the name alone; the title from the first step is still in the file.
  EXPECT_EQ(Record("a.mp3").m_strTitle, "First edit");

  // Undoing the third step wrote to this file as well, and a mere touch is enough for a file to be
  // left alone. Success here shows that the history does not take its own writes for someone
  // else's.
  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(File("a.mp3"), m_original["a"]);
  EXPECT_EQ(Record("a.mp3").m_strTitle, "Song a");
  EXPECT_EQ(Record("a.mp3").Track(), 0);
  EXPECT_TRUE(m_doc->History().IsEmpty());
  EXPECT_EQ(ReadFile(m_temp / "m/mp3cache.tdx"), m_doc->ComposeCache(m_temp / "m"));
}

TEST_F(ChangeHistoryTest, LeavesFilesChangedSinceAloneAndNamesThem) {
  // Each case makes one step and then changes something behind the document's back, so that one
  // file can no longer be undone.
  const struct {
    const char* name;
    bool rename;  // the step is a rename, else a tag edit
    void (*change)(const std::string& folder);
  } cases[] = {
      {"a tag written by another program", false,
       [](const std::string& folder) {
         std::string bytes = ReadFile(folder + "/a.mp3");
         // Both words have six letters, so the file keeps its size and the change cannot be
         // noticed by size alone.
         bytes.replace(bytes.find("Edited"), 6, "Theirs");
         WriteFile(folder + "/a.mp3", bytes);
       }},
      {"the file touched", false,
       [](const std::string& folder) { ::utimensat(AT_FDCWD, (folder + "/a.mp3").c_str(), nullptr, 0); }},
      {"a renamed file written to", true,
       [](const std::string& folder) { WriteFile(folder + "/x.mp3", ReadFile(folder + "/x.mp3") + "more"); }},
      {"the old name taken by another file", true,
       [](const std::string& folder) { WriteFile(folder + "/a.mp3", "new"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the case with new files, a new document and thus an empty history.
    SetUp();
    if (c.rename) {
      Rename({{"a.mp3", "x.mp3"}});
    } else {
      EditTags({"a.mp3", "b.mp3"}, Title("Edited"));
    }
    c.change(m_temp / "m");
    // Read after the outside change, so the comparison below shows that Undo did not write to the
    // file.
    const std::string a = File(c.rename ? "x.mp3" : "a.mp3");
    const std::vector<std::string> leftAlone = Undo();
    // The file is named as it is now: x.mp3 even where the trouble is that a.mp3 is taken.
    EXPECT_EQ(leftAlone, (std::vector<std::string>{c.rename ? "x.mp3" : "a.mp3"}));
    EXPECT_EQ(File(c.rename ? "x.mp3" : "a.mp3"), a);
    if (!c.rename) {
      // The other file of the batch is put back all the same.
      EXPECT_EQ(File("b.mp3"), m_original["b"]);
      EXPECT_EQ(Record("b.mp3").m_strTitle, "Song b");
      // A file left alone keeps its record too. In the first case the file already says "Theirs",
      // but undoing does not read it again.
      EXPECT_EQ(Record("a.mp3").m_strTitle, "Edited");
    }
  }
}

TEST_F(ChangeHistoryTest, RecordsOnlyWhatTheUsersCommandsDid) {
  CMp3File& record = Record("a.mp3");
  // A real write, so that written.undo holds something to put back for the last batch.
  const CTagWriteResult written =
      WriteMp3Tags(record.GetFilePath(), Title("X"), record.TagFields(), m_options);
  ASSERT_TRUE(written.Ok());
  // Another program's change, or one whose write left nothing to put back: no step.
  m_doc->ApplyFileChanges(std::vector<CFileChange>{CFileChange::Retagged(record)});
  m_doc->ApplyFileChanges(
      std::vector<CFileChange>{CFileChange::Retagged(record).Undoable(EditKind::TagEdit)});
  EXPECT_TRUE(m_doc->History().IsEmpty());
  // A step of the kind the command gave; one step for the batch.
  m_doc->ApplyFileChanges(
      std::vector<CFileChange>{CFileChange::Retagged(record).Undoable(EditKind::Drop, written.undo),
                               CFileChange::Retagged(Record("b.mp3"))});
  ASSERT_EQ(m_doc->History().StepCount(), 1u);
  EXPECT_EQ(m_doc->History().Last()->m_eKind, EditKind::Drop);
  // The change to b.mp3 was not marked undoable, so it is in the batch but not in the step.
  EXPECT_EQ(m_doc->History().Last()->m_files.size(), 1u);
}

TEST(ChangeHistory, KeepsAHundredStepsAndTheNewestWhateverItHolds) {
  CTempFolder temp;
  const std::string path = temp.Write("a.mp3", MpegFrames(1) + Id3v1Block("t"));
  CStringTable strings = RecordStrings();
  CAudioOptions options(strings);
  CMp3File record(options);
  ASSERT_EQ(record.Load(temp.Path(), "a.mp3", ""), 1);
  CChangeHistory history;
  for (std::size_t i = 0; i < CChangeHistory::kMaxSteps + 5; ++i) {
    // Only the history is at work here: no file is renamed, and the old names differ so that the
    // steps can be told apart.
    const std::vector<CFileChange> changes{
        CFileChange::Renamed(temp / ("old" + std::to_string(i)), record).Undoable(EditKind::Rename)};
    history.Record(changes);
  }
  EXPECT_EQ(history.StepCount(), CChangeHistory::kMaxSteps);
  // With a limit of 100, i runs from 0 to 104, five steps are dropped and the last one must carry
  // "old104".
  EXPECT_EQ(history.Last()->m_files.front().m_strOldPath,
            temp / ("old" + std::to_string(CChangeHistory::kMaxSteps + 4)));
}
