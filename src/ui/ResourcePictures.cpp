/*
 * Turns the picture files of a resource module into pixmaps and icons. A number becomes a path,
 * LoadPath chooses between the 2x and the plain file, and Decode makes the pixmap and records its
 * pixel ratio. The strip functions cut such pixmaps into cells and pair the two resolutions by
 * position. Built-in and plug-in modules take the same route, as both answer ReadFile; a missing
 * picture travels on as a null pixmap or an empty list.
 */
#include "ui/ResourcePictures.h"

#include <QFile>
#include <QImage>

#include <cmath>

// The pictures are compiled into the GUI library; a static library's resources must be
// registered by name before first use.
static void RegisterPictures() {
  // The macro declares a function in the enclosing scope, so its caller must stay outside any
  // namespace.
  Q_INIT_RESOURCE(pictures);
}

void RegisterBuiltInPictures() {
  // The static's initialiser runs once, on the first call; the comma expression only gives it a
  // value.
  static const bool registered = (RegisterPictures(), true);
  (void)registered;
}

CBuiltInResourceModule::CBuiltInResourceModule(Language language) : m_texts(language) {
  RegisterBuiltInPictures();
}

std::optional<std::string> CBuiltInResourceModule::ReadFile(std::string_view path) const {
  // Texts are asked first, so one of them hides a picture with the same path.
  if (std::optional<std::string> text = m_texts.ReadFile(path)) return text;
  QFile file(QStringLiteral(":/melodrome/") +
             QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

namespace {

std::string At2x(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return path.substr(0, dot) + "@2x" + path.substr(dot);
}

QPixmap Decode(const std::optional<std::string>& bytes, QColor transparent, qreal ratio) {
  if (!bytes) return {};
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size())))
    return {};
  if (!image.hasAlphaChannel() && transparent.isValid()) {
    // This format stores one 32-bit QRgb per pixel, which the cast of the scan line relies on, and
    // adds the alpha channel.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = transparent.rgb() | 0xFF000000u;
    for (int y = 0; y < image.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        // Alpha is forced to opaque on both sides, so only the colour counts: magenta, 0xFFFF00FF,
        // becomes 0, fully transparent.
        if ((line[x] | 0xFF000000u) == key) line[x] = 0;
      }
    }
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

QPixmap LoadPath(const IResourceModule& module, const std::string& path, qreal ratio, QColor transparent) {
  // A ratio of 1.25 or 3 also takes the 2x file, marked as 2; the fallback is marked as 1, which
  // tells callers what they got.
  if (ratio > 1.0) {
    QPixmap hi = Decode(module.ReadFile(At2x(path)), transparent, 2.0);
    if (!hi.isNull()) return hi;
  }
  return Decode(module.ReadFile(path), transparent, 1.0);
}

}  // namespace

QPixmap LoadBitmap(const IResourceModule& module, int id, qreal devicePixelRatio, QColor transparent) {
  return LoadPath(module, BitmapPath(id), devicePixelRatio, transparent);
}

QIcon LoadIcon(const IResourceModule& module, int id) {
  QIcon icon;
  for (qreal ratio : {1.0, 2.0}) {
    const QPixmap pixmap = LoadPath(module, IconPath(id), ratio, QColor());
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
  }
  return icon;
}

QList<QPixmap> SplitStrip(const QPixmap& strip, int cell) {
  QList<QPixmap> images;
  if (strip.isNull() || cell <= 0) return images;
  const qreal ratio = strip.devicePixelRatio();
  // With 16-pixel cells at ratio 2 a cell is 32 device pixels, so a strip 100 wide gives three
  // images and its last 4 pixels are dropped.
  const int devCell = static_cast<int>(std::lround(cell * ratio));
  for (int x = 0; x + devCell <= strip.width(); x += devCell) {
    QPixmap image = strip.copy(x, 0, devCell, strip.height());
    image.setDevicePixelRatio(ratio);
    images.append(image);
  }
  return images;
}

QList<QIcon> LoadImageStrip(const IResourceModule& module, int id, int cell, QColor transparent) {
  const QList<QPixmap> low = SplitStrip(LoadBitmap(module, id, 1.0, transparent), cell);
  QPixmap hiStrip = LoadBitmap(module, id, 2.0, transparent);
  // A ratio of 1 here means that LoadPath fell back to the plain strip, which adds nothing to the
  // low images.
  const QList<QPixmap> high = hiStrip.devicePixelRatio() > 1.0 ? SplitStrip(hiStrip, cell) : QList<QPixmap>();
  QList<QIcon> icons;
  // The 1x strip sets the number of icons; further 2x images are ignored, and without a 1x strip
  // the list is empty.
  for (qsizetype i = 0; i < low.size(); ++i) {
    QIcon icon(low[i]);
    if (i < high.size()) icon.addPixmap(high[i]);
    icons.append(icon);
  }
  return icons;
}

QList<QIcon> LoadToolbarIcons(const IResourceModule& module, int normalId, int hotId, int cell) {
  const QList<QIcon> normal = LoadImageStrip(module, normalId, cell);
  const QList<QIcon> hot = LoadImageStrip(module, hotId, cell);
  QList<QIcon> icons;
  for (qsizetype i = 0; i < normal.size(); ++i) {
    QIcon icon;
    for (const QSize& size : {QSize(cell, cell), QSize(2 * cell, 2 * cell)}) {
      icon.addPixmap(normal[i].pixmap(size), QIcon::Normal);
      // An image without a hot counterpart gets no Active picture, and QIcon falls back on the
      // normal one.
      if (i < hot.size()) icon.addPixmap(hot[i].pixmap(size), QIcon::Active);
    }
    icons.append(icon);
  }
  return icons;
}
