#include "audio/Mp3BatchLoader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AudioTestSupport.h"
#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "platform/Directory.h"
#include "support/Files.h"
#include "support/Mp3Bytes.h"
#include "support/RecordStrings.h"
#include "support/TempFolder.h"

using namespace test_support;

namespace {

// Every field of a record, or "none" for a file Load refuses.
std::string Describe(const CAudioFile* record) {
  if (!record) return "none";
  std::string text;
  for (int id = 1; id <= 14; ++id) text += record->GetFieldText(id) + "|";
  return text + record->PathKey() + "|" + std::to_string(record->m_nBitrate) + "|" +
         std::to_string(record->m_nSize);
}

std::string Bytes(const audio_test::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Batches give each file the record that loading it alone gives, whatever the file is: a tag
// without frames, frames behind a long ID3v2 tag or behind junk (read past the first block), files too short
// for a tag, no file at all, a folder, a FIFO, links that lead somewhere or nowhere. More files
// than a batch holds, so that slots are used again.
TEST(Mp3BatchLoad, GivesEachFileTheRecordLoadGives) {
  auto loader = CMp3BatchLoader::Create();
  if (!loader) GTEST_SKIP() << "this kernel offers no submission ring here";
  CTempFolder temp("melodrome-batch");
  ASSERT_FALSE(temp.Path().empty());
  const std::string folder = temp.Path();
  const std::string frames = MpegFrames(3);
  const std::string tag = Id3v1Block("Title", "Artist", "Album", "1999", "c", 17);
  const std::string longTag = Bytes(audio_test::Id3v2Tag(5000));
  const std::string v2texts = Id3v2Frame("TIT2", Id3v2Text(0, "V2 title"), 4) +
                              Id3v2Frame("TPE1", Id3v2Text(1, Utf16Le("V2 artist")), 4) +
                              Id3v2Frame("TCON", Id3v2Text(0, "Rock"), 4);
  const std::string picture =
      Id3v2Frame("APIC", std::string("\0image/png\0\3\0", 14) + std::string(6000, 'p'), 4);
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"plain.mp3", frames + tag},
      {"behind-id3v2.mp3", longTag + frames + tag},
      {"only-tag.mp3", tag},
      {"short.mp3", std::string(127, 'x')},
      {"empty.mp3", ""},
      {"no-tag.mp3", frames + frames},
      {"junk.mp3", std::string(5000, '\x11')},
      {"small.mp3", MpegFrames(1, 300) + tag},
      {"late-frame.mp3", std::string(1500, '\x11') + frames + tag},
      // Texts from ID3v2 tags with pictures after and before them, the tag's end read in the
      // batch.
      {"id3v2-texts.mp3", Id3v2TagBytes(4, v2texts + picture) + frames},
      {"id3v2-picture-first.mp3", Id3v2TagBytes(4, picture + v2texts, 3000) + frames},
      {"id3v2-cut.mp3", (Id3v2TagBytes(4, v2texts + picture) + frames).substr(0, 3000)},
  };
  std::vector<CFoundFile> found;
  for (int round = 0; round < 9; ++round) {
    for (const auto& file : files) {
      const std::string name = std::to_string(round) + file.name;
      ASSERT_FALSE(temp.Write(name, file.bytes).empty());
      found.push_back(CFoundFile{name, folder});
    }
    found.push_back(CFoundFile{std::to_string(round) + "missing.mp3", folder});
  }
  std::filesystem::create_directory(temp / "folder.mp3");
  ASSERT_EQ(::mkfifo((temp / "fifo.mp3").c_str(), 0600), 0);
  std::filesystem::create_symlink(temp / "0plain.mp3", temp / "link.mp3");
  std::filesystem::create_symlink(temp / "gone.mp3", temp / "dangling.mp3");
  for (const char* name : {"folder.mp3", "fifo.mp3", "link.mp3", "dangling.mp3"})
    found.insert(found.begin() + 40, CFoundFile{name, folder});
  found.push_back(CFoundFile{"plain.mp3", ""});  // no folder: nothing on disk

  CStringTable strings = RecordStrings();
  CAudioOptions options(strings);
  std::vector<std::string> expected, actual;
  for (const CFoundFile& file : found) {
    CMp3File record(options);
    expected.push_back(Describe(record.Load(file.m_strFolder, file.m_strName, "") ? &record : nullptr));
  }
  std::vector<std::unique_ptr<CAudioFile>> records;
  for (std::size_t first = 0; first < found.size(); first += CMp3BatchLoader::kBatch) {
    const std::size_t count = std::min(CMp3BatchLoader::kBatch, found.size() - first);
    loader->Load(options, std::span<const CFoundFile>(found).subspan(first, count), records);
    ASSERT_EQ(records.size(), count);
    for (const auto& record : records) actual.push_back(Describe(record.get()));
  }
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << found[i].m_strName;
  EXPECT_NE(expected[1], "none");  // behind-id3v2 loads, with its frame
  EXPECT_NE(expected[1].find("Layer III"), std::string::npos);
}

// With few descriptors left, a batch cannot hold all its files open at once; the files it could
// not open are loaded alone, and none is lost.
TEST(Mp3BatchLoad, LoadsEveryFileWithFewDescriptorsLeft) {
  if (!CMp3BatchLoader::Create()) GTEST_SKIP() << "this kernel offers no submission ring here";
  CTempFolder temp("melodrome-batch-fds");
  ASSERT_FALSE(temp.Path().empty());
  std::vector<CFoundFile> found;
  for (std::size_t i = 0; i < CMp3BatchLoader::kBatch; ++i) {
    const std::string name = "f" + std::to_string(i) + ".mp3";
    ASSERT_FALSE(temp.Write(name, MpegFrames(2) + Id3v1Block("t" + std::to_string(i), "a", "b")).empty());
    found.push_back(CFoundFile{name, temp.Path()});
  }
  CStringTable strings = RecordStrings();
  CAudioOptions options(strings);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A ring of the child's own (one made before the fork belongs to the parent), then room for
    // eight more descriptors: new ones take the lowest free numbers, below the limit.
    auto childLoader = CMp3BatchLoader::Create();
    if (!childLoader) ::_exit(4);
    int limit = 0;
    for (int free = 0; free < 8; ++limit) free += ::fcntl(limit, F_GETFD) == -1;
    const rlimit few{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0) ::_exit(3);
    std::vector<std::unique_ptr<CAudioFile>> records;
    childLoader->Load(options, found, records);
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (!records[i] || records[i]->m_strTitle != "t" + std::to_string(i)) ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: a file is missing or wrong; 3: the limit could not be set; 4: no ring";
}
