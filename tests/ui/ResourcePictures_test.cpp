/*
 * Checks how numbered pictures become pixmaps, icons and strips, and that the built-in ones are
 * complete. The loading tests fill an in-memory module with generated PNG data and call the
 * loaders on it, so transparency, density choice and failure handling are tested without shipped
 * pictures. The size and animation tests go through the built-in module instead. Every test makes
 * its own module, so no state passes between them.
 */
#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMovie>

#include <map>

#include "ui/ResourcePictures.h"

namespace {

// A module holding the files it is given.
class CMapModule final : public IResourceModule {
public:
  // The match is exact, extension and "@2x" included. An absent path gives nullopt, while an entry
  // stored as "" comes back as a present but empty file.
  std::optional<std::string> ReadFile(std::string_view path) const override {
    const auto it = m_files.find(std::string(path));
    if (it == m_files.end()) return std::nullopt;
    return it->second;
  }
  std::string Name() const override { return "test"; }
  // Encodes to real PNG bytes, so the loaders must decode them. The image's format matters: RGB32
  // is written without an alpha channel, ARGB32 with one.
  void Put(const std::string& path, const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    m_files[path] = bytes.toStdString();
  }
  std::map<std::string, std::string> m_files;
};

QImage Filled(int w, int h, QImage::Format format, QColor colour) {
  QImage image(w, h, format);
  image.fill(colour);
  return image;
}

}  // namespace

class ResourcePicturesTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void keyColourOnlyWithoutAlpha();
  void doubleSizeForHighDensity();
  void damagedOrMissingPicturesGiveNothing();
  // Qt Test pairs this slot with the test of the same name by the "_data" suffix, so rename both
  // together.
  void builtInPicturesHaveTheirSizes_data();
  void builtInPicturesHaveTheirSizes();
  void builtInAnimationPlays();
};

void ResourcePicturesTest::keyColourOnlyWithoutAlpha() {
  CMapModule module;
  QImage opaque = Filled(32, 16, QImage::Format_RGB32, QColor(255, 0, 255));
  // One pixel off the key colour shows that keying leaves other colours alone.
  opaque.setPixelColor(3, 3, Qt::red);
  module.Put("bitmaps/1.png", opaque);
  QImage alpha = Filled(16, 16, QImage::Format_ARGB32, QColor(255, 0, 255));
  module.Put("bitmaps/2.png", alpha);

  const QImage keyed = LoadBitmap(module, 1, 1.0).toImage();
  QCOMPARE(keyed.pixelColor(0, 0).alpha(), 0);
  QCOMPARE(keyed.pixelColor(3, 3), QColor(Qt::red));
  // A picture with its own alpha channel is drawn as it is.
  QCOMPARE(LoadBitmap(module, 2, 1.0).toImage().pixelColor(0, 0), QColor(255, 0, 255));
  // White is the key of the large file images.
  module.Put("bitmaps/3.png", Filled(4, 4, QImage::Format_RGB32, Qt::white));
  QCOMPARE(LoadBitmap(module, 3, 1.0, Qt::white).toImage().pixelColor(1, 1).alpha(), 0);

  // 32 pixels of width cut at 16 give two images.
  const QList<QPixmap> images = SplitStrip(LoadBitmap(module, 1, 1.0), 16);
  QCOMPARE(images.size(), 2);
  QCOMPARE(images[1].size(), QSize(16, 16));
}

void ResourcePicturesTest::doubleSizeForHighDensity() {
  CMapModule module;
  module.Put("bitmaps/5.png", Filled(16, 16, QImage::Format_ARGB32, Qt::blue));
  // The two files differ in colour as well as size, so the pixel check below proves which one was
  // loaded.
  module.Put("bitmaps/5@2x.png", Filled(32, 32, QImage::Format_ARGB32, Qt::green));
  const QPixmap low = LoadBitmap(module, 5, 1.0);
  const QPixmap high = LoadBitmap(module, 5, 2.0);
  QCOMPARE(low.deviceIndependentSize(), QSizeF(16, 16));
  // 32 pixels at a ratio of 2.0 still take up 16 by 16 in layout.
  QCOMPARE(high.deviceIndependentSize(), QSizeF(16, 16));
  QCOMPARE(high.devicePixelRatio(), 2.0);
  QCOMPARE(high.toImage().pixelColor(0, 0), QColor(Qt::green));
  // Without a 2x picture the 1x one serves.
  module.m_files.erase("bitmaps/5@2x.png");
  QCOMPARE(LoadBitmap(module, 5, 2.0).devicePixelRatio(), 1.0);
}

void ResourcePicturesTest::damagedOrMissingPicturesGiveNothing() {
  CMapModule module;
  // The length is given because the literal holds zero bytes, at which a plain string would end.
  // The data stops right after the header chunk's name.
  module.m_files["bitmaps/7.png"] = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  // Number 7 is present but unreadable; number 8 below has no file at all.
  module.m_files["icons/7.png"] = "";
  QVERIFY(LoadBitmap(module, 7, 1.0).isNull());
  QVERIFY(LoadBitmap(module, 8, 2.0).isNull());
  QVERIFY(LoadIcon(module, 7).isNull());
  QVERIFY(LoadImageStrip(module, 7, 16).isEmpty());
  QVERIFY(SplitStrip(QPixmap(), 16).isEmpty());
}

void ResourcePicturesTest::builtInPicturesHaveTheirSizes_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QSize>("size");
  // Sizes are those of the 1x files; the test doubles them for the 2x files. Paths leave out the
  // extension for the same reason.
  QTest::newRow("image strip 160") << "bitmaps/160" << QSize(8 * 16, 16);
  QTest::newRow("file images 132") << "bitmaps/132" << QSize(2 * 32, 32);
  QTest::newRow("toolbar hot 146") << "bitmaps/146" << QSize(11 * 22, 22);
  QTest::newRow("toolbar normal 147") << "bitmaps/147" << QSize(11 * 22, 22);
  QTest::newRow("band 158") << "bitmaps/158" << QSize(64, 56);
  QTest::newRow("splash 187") << "bitmaps/187" << QSize(470, 80);
  QTest::newRow("product logo 169") << "bitmaps/169" << QSize(232, 72);
  QTest::newRow("compact toolbar normal 189") << "bitmaps/189" << QSize(7 * 18, 18);
  QTest::newRow("compact toolbar hot 190") << "bitmaps/190" << QSize(7 * 18, 18);
  QTest::newRow("compact side strip 192") << "bitmaps/192" << QSize(18, 180);
  for (int level = 193; level <= 197; ++level)
    QTest::newRow(qPrintable(QString("compact level icon %1").arg(level)))
        << QString("bitmaps/%1").arg(level) << QSize(16, 16);
  QTest::newRow("program icon 128") << "icons/128" << QSize(32, 32);
  QTest::newRow("tray icon 177") << "icons/177" << QSize(32, 32);
}

void ResourcePicturesTest::builtInPicturesHaveTheirSizes() {
  QFETCH(QString, path);
  QFETCH(QSize, size);
  const CBuiltInResourceModule module(Language::English);
  for (int scale : {1, 2}) {
    const std::string file = (path + (scale == 2 ? "@2x.png" : ".png")).toStdString();
    const std::optional<std::string> bytes = module.ReadFile(file);
    // A failed check returns from the test, so the optional is not dereferenced when empty.
    QVERIFY2(bytes.has_value(), file.c_str());
    QImage image;
    QVERIFY(
        image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size())));
    // The splash, for example, must be 470 by 80, then 940 by 160.
    QCOMPARE(image.size(), size * scale);
    // With an alpha channel the key colour is not applied to these pictures.
    QVERIFY(image.hasAlphaChannel());
  }
}

void ResourcePicturesTest::builtInAnimationPlays() {
  const CBuiltInResourceModule module(Language::English);  // registers the pictures
  for (const char* path : {":/melodrome/animation/166.gif", ":/melodrome/animation/166@2x.gif"}) {
    QMovie movie(QString::fromLatin1(path));
    QVERIFY2(movie.isValid(), path);
    QCOMPARE(movie.frameCount(), 12);
    // Every frame decodes (the clip's LZW data is written by our own script).
    QImageReader reader(QString::fromLatin1(path));
    int frames = 0;
    // A null image means the end or a failed decode, so a broken frame leaves the count below 12.
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) ++frames;
    QCOMPARE(frames, 12);
  }
  QMovie movie(":/melodrome/animation/166.gif");
  // The movie has no current image until a frame is loaded.
  movie.jumpToFrame(0);
  QCOMPARE(movie.currentImage().size(), QSize(50, 50));
}

// Supplies the application object that pixmaps need before they can be created.
QTEST_MAIN(ResourcePicturesTest)
#include "ResourcePictures_test.moc"
