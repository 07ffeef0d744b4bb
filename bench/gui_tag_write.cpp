// The properties sheet's many-files mode, offscreen: 1,000 files given a new album as the sheet's
// OK writes them (WritePropertyTags: the writes on their thread behind the progress dialog, the
// records updated) and the catalogue follows (ApplyFileChanges: the records, the list, the cache
// patched); against TagLib alone writing the same files (MPEG::File without its audio properties,
// setAlbum, save of both tags). The files are those of bench_tag_write: ID3v2.4 with a 100 KB
// picture and an ID3v1 tag, 200 KB of audio, the new tags fitting their padding.
//
//   bench_gui_tag_write [--files N] [--dir DIR]
//
// The files are made under /var/tmp (a disk) unless --dir says otherwise. The median and the
// best of 5 rounds.

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <QApplication>

#include <algorithm>
#include <cstring>

#include "BenchCatalogue.h"
#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "catalogue/FileChange.h"
#include "catalogue/MelodromeDoc.h"
#include "platform/FileIo.h"
#include "settings/Reporter.h"
#include "settings/Settings.h"
#include "ui/dialogs/Mp3PropertySheet.h"

using namespace bench_catalogue;

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

class CQuietReporter final : public IReporter {
public:
  void ShowMessage(const std::string& text, Icon) override { m_strLast = text; }
  bool AskYesNo(const std::string&) override { return true; }
  std::string m_strLast;
};

}  // namespace

int main(int argc, char** argv) {
  int files = 1000;
  std::string dir = "/var/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) files = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::string root = MakeCorpusRoot("melodrome-bench-gui-tag-write", dir);
  if (root.empty()) return 1;
  for (int i = 0; i < files; ++i) {
    const std::string path = root + "/" + std::to_string(1000000 + i) + ".mp3";
    if (!WriteId3v2Mp3(path, 2 * i + 1, "Track " + std::to_string(i), "Artist " + std::to_string(i / 100),
                       "Album " + std::to_string(i / 10), static_cast<unsigned char>(i % 148), 200 * 1000)) {
      std::printf("cannot write %s\n", path.c_str());
      return 1;
    }
    CFileHandle file = OpenRegularFile(path, O_RDWR);
    CFileInfo info;
    if (!file || !GetFileInfo(path, info)) return 1;
    const std::string v1 = test_support::Id3v1Block("Track", "Artist", "Album", "2001", "", 17);
    if (!WriteAt(file.Get(), info.nSize, v1.data(), v1.size())) return 1;
  }

  CStringTable strings = BenchStrings();
  CAudioOptions options(strings);
  CAppSettings settings;
  settings.UseCachedCatalog = true;
  CDocumentServices services;
  services.m_pAudioOptions = &options;
  services.m_pStrings = &strings;
  CMelodromeDoc doc(services, settings);
  if (!doc.OpenAddress(root) || doc.GetFileList().size() != static_cast<std::size_t>(files)) {
    std::printf("cannot open %s\n", root.c_str());
    return 1;
  }
  std::vector<CAudioFile*> records;
  for (const CAudioFile* record : doc.GetFileList()) records.push_back(const_cast<CAudioFile*>(record));
  std::printf("== %d files of %.0f KB in %s (%s), offscreen\n", files,
              std::filesystem::file_size(records.front()->GetFilePath()) / 1e3, root.c_str(),
              InMemoryFileSystem(root) ? "tmpfs" : "disk");

  CQuietReporter reporter;
  std::vector<double> sheet, follow, taglib;
  for (int round = 0; round < 5; ++round) {
    const std::string album = "Edited album " + std::string(static_cast<std::size_t>(round % 3 + 1), '+');
    CMp3PropertyValues values;
    values.m_strAlbum = album + " sheet";
    double t = Seconds();
    const CRecordTagWrites writes = WritePropertyTags(nullptr, records, values, strings, reporter);
    if (writes.nFailures != 0) {
      std::printf("a write failed: %s\n", reporter.m_strLast.c_str());
      return 1;
    }
    const double written = Seconds();
    // As the sheet's command hands them on: one step of the undo history besides.
    doc.ApplyFileChanges(writes.changes, IndexRebuild::Deferred);
    sheet.push_back(Seconds() - t);
    follow.push_back(Seconds() - written);

    t = Seconds();
    for (const CAudioFile* record : records) {
      TagLib::MPEG::File file(record->GetFilePath().c_str(), false);
      file.ID3v2Tag(true)->setAlbum(TagLib::String(album + " TagLib", TagLib::String::UTF8));
      if (!file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4,
                     TagLib::File::Duplicate)) {
        std::printf("TagLib failed\n");
        return 1;
      }
    }
    taglib.push_back(Seconds() - t);
  }
  const auto print = [](const char* what, const std::vector<double>& times) {
    std::printf("%-62s %8.1f ms  (best %.1f ms)\n", what, Median(times) * 1000,
                *std::min_element(times.begin(), times.end()) * 1000);
  };
  print("desktop, in-process: the sheet's OK (writes, records, cache)", sheet);
  print("  of which the catalogue following (ApplyFileChanges)", follow);
  print("in-process: TagLib alone (both tags)", taglib);
  std::printf("%-62s %8.2f\n", "ratio sheet / TagLib (medians)", Median(sheet) / Median(taglib));
  std::filesystem::remove_all(root);
  return 0;
}
