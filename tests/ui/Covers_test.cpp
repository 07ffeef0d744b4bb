// The covers: the properties sheet shows the front cover of the file it opens on, with its size
// in pixels and bytes; the compact browser shows the cover of the file its list is on.
#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QListWidget>

#include <string>

#include "support/Files.h"
#include "support/Mp3Bytes.h"
#include "ui/CoverPicture.h"
#include "ui/ModalDriver.h"
#include "ui/ProgramFixture.h"
#include "ui/dialogs/Mp3PropertySheet.h"
#include "ui/frame/CommandIds.h"
#include "ui/tunelet/TuneletDialog.h"

using modal_test::WhenModal;
using program_test::CProgramFixture;
using namespace test_support;

namespace {

// A picture of `size` in `format` ("JPG", "PNG"), of two colours so that it is no blank.
std::string Picture(QSize size, const char* format) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkRed);
  for (int x = 0; x < size.width() / 2; ++x)
    for (int y = 0; y < size.height(); ++y) image.setPixel(x, y, qRgb(20, 90, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

std::string Apic(std::uint8_t type, const std::string& data, const char* mime = "image/jpeg") {
  return std::string(1, '\0') + mime + '\0' + static_cast<char>(type) + '\0' + data;
}

// An MP3 file whose ID3v2 tag holds `frames` (of `version`), then a few MPEG frames and an ID3v1
// tag naming the title and the artist.
std::string TaggedFile(int version, const std::string& frames, const char* title, const char* artist) {
  return Id3v2TagBytes(version, frames, 256) + MpegFrames(4) + Id3v1Block(title, artist, "Covers");
}

const QSize kJpegSize(300, 200);
const QSize kPngSize(64, 48);

// The size the sheet fits a picture of `size` to.
QSize InSheet(QSize size) {
  const QSize box(CMp3PropertySheet::kCoverBox, CMp3PropertySheet::kCoverBox);
  return size.width() <= box.width() && size.height() <= box.height() ? size
                                                                      : size.scaled(box, Qt::KeepAspectRatio);
}

QString SizeText(QSize pixels, std::size_t bytes) {
  const QString amount = bytes < 1000 ? QString("%1 bytes").arg(bytes)
                                      : QString("%1 KB").arg(QString::number(bytes / 1000.0, 'f', 1));
  return QString("%1 × %2 pixels, %3").arg(pixels.width()).arg(pixels.height()).arg(amount);
}

}  // namespace

class CoversTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void propertiesSheetShowsTheFrontCover_data();
  void propertiesSheetShowsTheFrontCover();
  void tuneletShowsTheCoverOfTheFileItIsOn();
};

void CoversTest::propertiesSheetShowsTheFrontCover_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QSize>("pixels");  // of the picture shown; empty: none
  QTest::addColumn<int>("bytes");
  const std::string jpeg = Picture(kJpegSize, "JPG");
  const std::string png = Picture(kPngSize, "PNG");
  const std::string title = Id3v2Frame("TIT2", std::string(1, '\0') + "Covered");
  const auto row = [](const char* name, const std::string& file, QSize pixels, std::size_t bytes) {
    QTest::newRow(name) << QByteArray::fromStdString(file) << pixels << static_cast<int>(bytes);
  };
  row("the front cover among other pictures",
      TaggedFile(3, title + Id3v2Frame("APIC", Apic(4, png, "image/png")) + Id3v2Frame("APIC", Apic(3, jpeg)),
                 "Covered", "Zz Cover"),
      kJpegSize, jpeg.size());
  row("only other types: the first picture",
      TaggedFile(4, Id3v2Frame("APIC", Apic(0, png, "image/png"), 4) + Id3v2Frame("APIC", Apic(4, jpeg), 4),
                 "Covered", "Zz Cover"),
      kPngSize, png.size());
  row("PIC of version 2.2",
      TaggedFile(2, Id3v2Frame("PIC", std::string(1, '\0') + "JPG" + '\3' + '\0' + jpeg, 2), "Covered",
                 "Zz Cover"),
      kJpegSize, jpeg.size());
  row("a damaged JPEG: nothing",
      TaggedFile(3, Id3v2Frame("APIC", Apic(3, jpeg.substr(0, 2) + std::string(300, 'x'))), "Covered",
                 "Zz Cover"),
      QSize(), 0);
  row("no picture", TaggedFile(3, title, "Covered", "Zz Cover"), QSize(), 0);
}

// Ctrl+Enter on the file: the sheet opens with its cover beside the tag page.
void CoversTest::propertiesSheetShowsTheFrontCover() {
  QFETCH(QByteArray, file);
  QFETCH(QSize, pixels);
  QFETCH(int, bytes);
  CProgramFixture f;
  WriteFile(f.music.toStdString() + "/covered.mp3", file.toStdString());
  QVERIFY(f.Start());
  f.ClickNode(f.Node("Zz Cover"));
  f.ClickRow(0);
  QSize shown(-1, -1);
  QString text;
  bool columnShown = true;
  const auto sheet = WhenModal<CMp3PropertySheet>([&](CMp3PropertySheet& opened) {
    const QPixmap pixmap = opened.CoverLabel()->pixmap();
    shown = pixmap.isNull() ? QSize() : pixmap.deviceIndependentSize().toSize();
    text = opened.CoverSizeLabel()->text();
    columnShown = opened.CoverLabel()->isVisible();
    opened.reject();
  });
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_Return, Qt::ControlModifier);
  QVERIFY(sheet->ran);
  if (pixels.isEmpty()) {
    QCOMPARE(shown, QSize());
    QCOMPARE(text, QString());
    QVERIFY(!columnShown);
  } else {
    QCOMPARE(shown, InSheet(pixels));
    QCOMPARE(text, SizeText(pixels, static_cast<std::size_t>(bytes)));
    QVERIFY(columnShown);
  }
}

// Down the files of an artist: the band under the rows shows each file's cover, and none for the
// file that has none; the keys are taken at once, the covers follow from their thread.
void CoversTest::tuneletShowsTheCoverOfTheFileItIsOn() {
  CProgramFixture f;
  const std::string jpeg = Picture(kJpegSize, "JPG");
  const std::string png = Picture(kPngSize, "PNG");
  const std::string music = f.music.toStdString();
  WriteFile(music + "/a.mp3", TaggedFile(3, Id3v2Frame("APIC", Apic(3, jpeg)), "A", "Zz Cover"));
  WriteFile(music + "/b.mp3", TaggedFile(3, Id3v2Frame("TIT2", std::string(1, '\0') + "B"), "B", "Zz Cover"));
  WriteFile(music + "/c.mp3",
            TaggedFile(4, Id3v2Frame("APIC", Apic(3, png, "image/png"), 4), "C", "Zz Cover"));
  QVERIFY(f.Start());
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_F4);
  CTuneletDialog* tunelet = f.frame->Tunelet();
  QVERIFY(tunelet != nullptr);
  QVERIFY(QTest::qWaitForWindowExposed(tunelet));
  QVERIFY(!tunelet->Cover()->isVisible());  // the artists: no band
  QListWidget* list = tunelet->List();
  const QList<QListWidgetItem*> artist = list->findItems("Zz Cover", Qt::MatchExactly);
  QCOMPARE(artist.size(), 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(artist.front()).center());
  QTest::keyClick(list, Qt::Key_Return);
  QCOMPARE(tunelet->Level(), TuneletLevel::Files);
  QVERIFY(tunelet->Cover()->isVisible());

  const QSize box = tunelet->CoverLoader()->Box() / tunelet->devicePixelRatioF();
  const auto fitted = [&box](QSize size) {
    return size.width() <= box.width() && size.height() <= box.height()
               ? size
               : size.scaled(box, Qt::KeepAspectRatio);
  };
  const auto shownSize = [tunelet] {
    const QPixmap pixmap = tunelet->Cover()->pixmap();
    return pixmap.isNull() ? QSize() : pixmap.deviceIndependentSize().toSize();
  };
  QCOMPARE(list->currentItem()->text(), QString("A (Zz Cover)"));
  QTRY_COMPARE(shownSize(), fitted(kJpegSize));
  QTest::keyClick(list, Qt::Key_Down);
  QTRY_COMPARE(shownSize(), QSize());
  // Two rows at once: the cover of the row the keys stop at.
  QTest::keyClick(list, Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(list->currentItem()->text(), QString("C (Zz Cover)"));
  QTRY_COMPARE(shownSize(), fitted(kPngSize));
  // Back to the artists: the band goes.
  QTest::mouseClick(tunelet->Button(cmd::kArtistView), Qt::LeftButton);
  QVERIFY(!tunelet->Cover()->isVisible());
}

QTEST_MAIN(CoversTest)
#include "Covers_test.moc"
