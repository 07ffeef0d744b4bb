// The properties sheet opening on one file whose ID3v2 tag holds a cover of about 2 MB, offscreen:
// the time from the command (RunPropertiesSheet) to the sheet painted with its cover, beside the
// same sheet on a file without a picture; and its parts, the tag read (ReadMp3Picture) and the
// picture decoded to the sheet's size (DecodeCover). Once with a JPEG cover (decoded straight to
// the smaller size), once with a PNG one (decoded whole, then scaled).
//
//   bench_gui_cover [--rounds R] [--dir DIR] [--cold]
//
// The file is made in /dev/shm where it is a tmpfs (else the temporary folder) unless --dir says
// otherwise; --cold drops its pages before each round (a disk only). Medians of R rounds (15).

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "BenchCatalogue.h"
#include "audio/AudioOptions.h"
#include "audio/Id3v2Picture.h"
#include "audio/Mp3File.h"
#include "settings/Reporter.h"
#include "settings/Settings.h"
#include "ui/CoverPicture.h"
#include "ui/dialogs/Mp3PropertySheet.h"

using namespace bench_catalogue;

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

class CQuietReporter final : public IReporter {
public:
  void ShowMessage(const std::string&, Icon) override {}
  bool AskYesNo(const std::string&) override { return true; }
};

// A picture in `format` of at least `bytes`: noise, which neither format compresses much, on a
// square grown until the bytes are reached.
std::string NoisePicture(const char* format, std::size_t bytes, QSize& size) {
  QRandomGenerator random(34);
  for (int side = 400;; side += 100) {
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < side; ++x) line[x] = random.generate() | 0xFF000000u;
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    if (static_cast<std::size_t>(data.size()) >= bytes) {
      size = image.size();
      return data.toStdString();
    }
  }
}

std::string FileWithPicture(const std::string& picture, const char* mime) {
  using namespace test_support;
  const std::string apic = std::string(1, '\0') + mime + '\0' + '\3' + '\0' + picture;
  return Id3v2TagBytes(3, Id3v2Frame("TIT2", std::string(1, '\0') + "Covered") + Id3v2Frame("APIC", apic),
                       1024) +
         MpegFrames(200) + Id3v1Block("Covered", "Artist", "Album");
}

// The seconds from the command to the sheet painted, for the file at `path`.
double OpenSheet(CMp3File& record, const CStringTable& strings, IReporter& reporter, bool& hadCover) {
  const double start = Seconds();
  double shown = -1;
  QTimer::singleShot(0, [&] {
    auto* sheet = dynamic_cast<CMp3PropertySheet*>(QApplication::activeModalWidget());
    if (sheet == nullptr) return;
    sheet->repaint();
    shown = Seconds() - start;
    hadCover = !sheet->CoverLabel()->pixmap().isNull();
    sheet->reject();
  });
  std::vector<CAudioFile*> records{&record};
  RunPropertiesSheet(nullptr, records, Organisation::ArtistAlbum, strings, reporter, nullptr);
  return shown;
}

struct CCase {
  const char* name;
  const char* format;
  const char* mime;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  std::string dir;
  bool cold = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
      dir = argv[++i];
    else if (!std::strcmp(argv[i], "--cold"))
      cold = true;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::string root = MakeCorpusRoot("melodrome-bench-gui-cover", dir);
  if (root.empty()) return 1;
  const CStringTable strings = BenchStrings();
  const CAudioOptions options(strings);
  CQuietReporter reporter;

  const std::string bare = root + "/bare.mp3";
  {
    using namespace test_support;
    const std::string bytes = Id3v2TagBytes(3, Id3v2Frame("TIT2", std::string(1, '\0') + "Bare"), 1024) +
                              MpegFrames(200) + Id3v1Block("Bare", "Artist", "Album");
    FILE* out = std::fopen(bare.c_str(), "wb");
    if (out == nullptr) return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  CMp3File bareRecord(options);
  bareRecord.Load(root, "bare.mp3", "");
  std::vector<double> bareTimes;
  bool bareCover = false;
  OpenSheet(bareRecord, strings, reporter, bareCover);  // the first sheet makes the fonts and styles
  for (int r = 0; r < rounds; ++r) bareTimes.push_back(OpenSheet(bareRecord, strings, reporter, bareCover));
  std::printf("sheet without a picture:  %7.2f ms\n", Median(bareTimes) * 1000);

  for (const CCase& c : {CCase{"JPEG", "JPG", "image/jpeg"}, CCase{"PNG", "PNG", "image/png"}}) {
    QSize size;
    const std::string picture = NoisePicture(c.format, 2 * 1000 * 1000, size);
    const std::string name = std::string("cover-") + c.format + ".mp3";
    const std::string path = root + "/" + name;
    const std::string bytes = FileWithPicture(picture, c.mime);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    CMp3File record(options);
    record.Load(root, name, "");
    std::vector<double> read, decode, sheet;
    bool hadCover = false;
    for (int r = 0; r < rounds; ++r) {
      if (cold) DropFromPageCache({path});
      double start = Seconds();
      const std::optional<CId3v2Picture> found = ReadMp3Picture(path);
      read.push_back(Seconds() - start);
      if (!found) return 1;
      start = Seconds();
      const CCover cover =
          DecodeCover(*found, QSize(CMp3PropertySheet::kCoverBox, CMp3PropertySheet::kCoverBox));
      decode.push_back(Seconds() - start);
      if (cover.IsNull()) return 1;
      if (cold) DropFromPageCache({path});
      sheet.push_back(OpenSheet(record, strings, reporter, hadCover));
    }
    std::printf("%s cover %dx%d, %.2f MB in the tag%s:\n", c.name, size.width(), size.height(),
                static_cast<double>(picture.size()) / 1e6, cold ? " (pages dropped)" : "");
    std::printf("  tag read %7.2f ms, picture decoded %7.2f ms; sheet open %7.2f ms%s\n", Median(read) * 1000,
                Median(decode) * 1000, Median(sheet) * 1000, hadCover ? "" : " (NO COVER SHOWN)");
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
