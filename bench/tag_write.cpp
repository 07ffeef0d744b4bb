// Tag writes, beside TagLib alone and beside the ID3v1-only write of earlier versions.
//
//   bench_tag_write [--files N] [--records N] [--dir DIR] [--cli PATH]
//
// 1. In-process: N files (1,000) given a new album at once, as the properties sheet's many-files
//    mode writes them on its writer thread (WriteMp3Tags, then the file read again for its
//    record), against TagLib alone on the same files (MPEG::File without its audio properties,
//    setAlbum, save of both tags). The files are ID3v2.4 with a 100 KB picture (before the texts in
//    one file of four) and an ID3v1 tag, 200 KB of audio; the new tags fit their padding, so both
//    write in place. Also the ID3v1-only write ("WriteID3v2"=0), and the reading of the same files:
//    the program's own reader, which the search uses (a record loaded: both tags and the first MPEG
//    frame), beside TagLib's (MPEG::File without its audio properties, the texts asked for).
// 2. Whole process: one tag edit by `melodrome-cli tag` as a user starts it, in a folder whose
//    cache lists 100,000 files (and 20,000), the cache patched after it: a file with both tags
//    and "WriteID3v2" 1, beside what earlier versions did, an ID3v1-only file written with
//    "WriteID3v2" 0. The median and the best of 11 runs each.
//
// The files are made under /var/tmp (a disk) unless --dir says otherwise. --cli names the program
// to time (by default the one built beside this benchmark): an earlier version's build gives
// today's figures beside those of the version at hand.

#include <spawn.h>
#include <sys/wait.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <cstring>

#include "../tests/support/Files.h"
#include "BenchCatalogue.h"
#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "audio/TagWrite.h"
#include "catalogue/CacheFile.h"
#include "catalogue/CacheFormat.h"
#include "catalogue/Mp3FileList.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "playlist/Playlist.h"

extern char** environ;

using namespace bench_catalogue;

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// A file as the corpus has it: an ID3v2.4 tag with a picture, then audio, then an ID3v1 tag.
bool WriteTaggedFile(const std::string& path, int i) {
  if (!WriteId3v2Mp3(path, 2 * i + 1, "Track " + std::to_string(i), "Artist " + std::to_string(i / 100),
                     "Album " + std::to_string(i / 10), static_cast<unsigned char>(i % 148), 200 * 1000))
    return false;
  CFileHandle file = OpenRegularFile(path, O_RDWR);
  CFileInfo info;
  struct stat st {};
  if (!file || ::fstat(file.Get(), &st) != 0) return false;
  info.nSize = static_cast<std::uint64_t>(st.st_size);
  const std::string v1 = test_support::Id3v1Block("Track", "Artist", "Album", "2001", "", 17);
  return WriteAt(file.Get(), info.nSize, v1.data(), v1.size());
}

// Runs `argv` with `environment` added, from its start to its exit, as a shell would: seconds.
double RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  int& status) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings(environment);
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  std::vector<char*> env;
  for (const std::string& e : envStrings) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const double start = Seconds();
  pid_t child = 0;
  if (posix_spawn(&child, args[0], &actions, nullptr, args.data(), env.data()) != 0) {
    status = -1;
    return 0;
  }
  waitpid(child, &status, 0);
  const double took = Seconds() - start;
  posix_spawn_file_actions_destroy(&actions);
  return took;
}

std::string DefaultCli(const char* self) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
  (void)self;
  return (exe.parent_path() / "src/cli/melodrome-cli").string();
}

}  // namespace

int main(int argc, char** argv) {
  int files = 1000;
  std::vector<int> recordCounts{100000, 20000};
  std::string dir = "/var/tmp";
  std::string cli = DefaultCli(argv[0]);
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) files = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--records")) recordCounts = {std::max(1, std::atoi(argv[i + 1]))};
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--cli")) cli = argv[i + 1];
  }
  CStringTable strings = BenchStrings();

  // ---- 1. Many files at once.
  const std::string root = MakeCorpusRoot("melodrome-bench-tag-write", dir);
  if (root.empty()) return 1;
  std::vector<std::string> paths;
  for (int i = 0; i < files; ++i) {
    paths.push_back(root + "/" + std::to_string(i) + ".mp3");
    if (!WriteTaggedFile(paths.back(), i)) {
      std::printf("cannot write %s\n", paths.back().c_str());
      return 1;
    }
  }
  std::printf("== %d files of %.0f KB in %s (%s)\n", files, std::filesystem::file_size(paths[0]) / 1e3,
              root.c_str(), InMemoryFileSystem(root) ? "tmpfs" : "disk");
  CAudioOptions both(strings);
  CAudioOptions v1only(strings);
  v1only.SetWriteId3v2(false);
  std::vector<double> ours, taglib, id3v1;
  bool ok = true;
  for (int round = 0; round < 5 && ok; ++round) {
    // Each round a new album of another length, so that the frames after it move.
    const std::string album = "Edited album " + std::string(static_cast<std::size_t>(round % 3 + 1), '+');
    double t = Seconds();
    for (const std::string& path : paths) {
      CTagValues values;
      values.SetAlbum(album + " ours");
      const std::filesystem::path p(path);
      ok = WriteMp3Tags(path, values, CId3v1Fields{}, both).Ok() && ok;
      CMp3File fresh(both);
      ok = fresh.Load(p.parent_path().string(), p.filename().string(), "") == 1 && ok;
    }
    ours.push_back(Seconds() - t);

    t = Seconds();
    for (const std::string& path : paths) {
      TagLib::MPEG::File file(path.c_str(), false);
      file.ID3v2Tag(true)->setAlbum(TagLib::String(album + " TagLib", TagLib::String::UTF8));
      ok = file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4,
                     TagLib::File::Duplicate) &&
           ok;
    }
    taglib.push_back(Seconds() - t);

    t = Seconds();
    for (const std::string& path : paths) {
      CTagValues values;
      values.SetAlbum("v1 " + std::to_string(round));
      ok = WriteMp3Tags(path, values, CId3v1Fields{}, v1only).Ok() && ok;
    }
    id3v1.push_back(Seconds() - t);
  }
  if (!ok) {
    std::printf("a write failed\n");
    return 1;
  }
  std::vector<double> readOurs, readTagLib;
  std::size_t seen = 0;
  for (int round = 0; round < 5; ++round) {
    double t = Seconds();
    for (const std::string& path : paths) {
      const std::filesystem::path p(path);
      CMp3File record(both);
      record.Load(p.parent_path().string(), p.filename().string(), "");
      seen += record.m_strAlbum.size();
    }
    readOurs.push_back(Seconds() - t);
    t = Seconds();
    for (const std::string& path : paths) {
      TagLib::MPEG::File file(path.c_str(), false);
      TagLib::Tag* tag = file.tag();
      seen += tag->title().size() + tag->artist().size() + tag->album().size() + tag->comment().size() +
              tag->genre().size() + tag->year();
    }
    readTagLib.push_back(Seconds() - t);
  }
  if (seen == 0) return 1;
  const auto print = [&](const char* what, const std::vector<double>& times) {
    std::printf("%-58s %8.1f ms  (best %.1f ms)\n", what, Median(times) * 1000,
                *std::min_element(times.begin(), times.end()) * 1000);
  };
  print("in-process: the sheet's writes (ID3v1 and ID3v2, read again)", ours);
  print("in-process: TagLib alone (both tags)", taglib);
  print("in-process: ID3v1 alone (WriteID3v2=0)", id3v1);
  print("in-process: reading, the program's own reader", readOurs);
  print("in-process: reading, TagLib", readTagLib);
  std::printf("%-58s %8.2f\n", "ratio sheet / TagLib (medians)", Median(ours) / Median(taglib));
  std::filesystem::remove_all(root);

  // ---- 2. melodrome-cli tag as a whole process.
  for (const int count : recordCounts) {
    const std::string cacheRoot = MakeCorpusRoot("melodrome-bench-tag-cli", dir);
    if (cacheRoot.empty()) return 1;
    CAudioOptions options(strings);
    CAudioFileList owned;
    CMp3FileList records;
    for (int i = 0; i < count; ++i) {
      const int artist = i / 100, album = (i / 10) % 10, track = i % 10;
      auto record = std::make_unique<CMp3File>(options);
      record->m_strLocation =
          cacheRoot + "/Artist " + std::to_string(artist) + "/Album " + std::to_string(album);
      record->m_strFileName = std::to_string(track) + " Track.mp3";
      record->m_strTitle = "Track " + std::to_string(i);
      record->m_strArtist = "Artist " + std::to_string(artist);
      record->m_strAlbum = "Album " + std::to_string(artist) + "." + std::to_string(album);
      record->m_strDate = "2001";
      record->m_strLayer = "MPEG-1 Layer III";
      record->m_strBitrate = "128 kbit/s";
      record->m_strFrequency = "44.1 kHz";
      record->m_strMode = "Joint stereo";
      record->m_nGenre = static_cast<std::uint8_t>(i % 148);
      record->m_nSize = 300;
      record->m_nReserved = static_cast<std::int32_t>(options.ReadingRules());  // as read by a search
      record->m_nTime = 18;
      records.Add(record.get());
      owned.push_back(std::move(record));
    }
    const CAudioFile& tagged = *records[static_cast<std::size_t>(count / 2)];
    const std::string taggedPath = JoinPath(tagged.m_strLocation, tagged.m_strFileName);
    const CAudioFile& plain = *records[static_cast<std::size_t>(count / 2 + 1)];
    const std::string plainPath = JoinPath(plain.m_strLocation, plain.m_strFileName);
    std::error_code ec;
    std::filesystem::create_directories(std::string(tagged.m_strLocation), ec);
    if (!WriteTaggedFile(taggedPath, count / 2) ||
        !test_support::WriteFile(plainPath, Mp3("Track", "Artist", "Album", 17, 300 * 1000)) ||
        !StoreCacheFile(cacheRoot, ComposeCache(records, CPlaylistList(), CacheBase(cacheRoot), false), "")) {
      std::printf("cannot write the corpus in %s\n", cacheRoot.c_str());
      return 1;
    }
    records.RemoveAll();
    owned.clear();
    const std::string runtime = cacheRoot + "/runtime";
    std::filesystem::create_directories(runtime, ec);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, ec);
    std::printf("== melodrome-cli tag, one file of a folder whose cache lists %d files\n", count);
    for (const int writeId3v2 : {1, 0}) {
      const std::string ini = cacheRoot + "/melodrome" + std::to_string(writeId3v2) + ".ini";
      test_support::WriteFile(
          ini, "[AdvancedOptions]\nUseCachedCatalog=1\nWriteID3v2=" + std::to_string(writeId3v2) + "\n");
      std::vector<double> times;
      for (int run = 0; run < 11; ++run) {
        int status = 0;
        const double took = RunProcess(
            {cli, "tag", writeId3v2 ? taggedPath : plainPath, "--artist",
             "Run " + std::to_string(run) + std::string(run % 3, '!')},
            {"MELODROME_INI=" + ini, "XDG_RUNTIME_DIR=" + runtime, "XDG_CACHE_HOME=" + cacheRoot + "/xdg"},
            status);
        if (status != 0) {
          std::printf("melodrome-cli tag failed (%s)\n", cli.c_str());
          return 1;
        }
        times.push_back(took);
      }
      print(writeId3v2 ? "whole process: melodrome-cli tag, both tags"
                       : "whole process: melodrome-cli tag, ID3v1 alone (as before)",
            times);
    }
    std::filesystem::remove_all(cacheRoot);
  }
  return 0;
}
