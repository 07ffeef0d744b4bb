#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>

#include <memory>

#include "resources/ResourceModule.h"

// Makes the program's own pictures (":/melodrome/...") readable; any number of calls. The built-in
// module calls it, and so does the frame for the search clip, which is always the program's own.
void RegisterBuiltInPictures();

// The program's own resources: the texts compiled into the core and the pictures of
// resources/pictures.qrc (":/melodrome/..."), one module with the layout of a plug-in bundle.
// Its menus and dialog texts are those of `language` (CEmbeddedResourceModule).
class CBuiltInResourceModule final : public IResourceModule {
public:
  explicit CBuiltInResourceModule(Language language);
  std::optional<std::string> ReadFile(std::string_view path) const override;
  std::string Name() const override { return "built-in"; }

private:
  CEmbeddedResourceModule m_texts;
};

// Bitmap `id` of `module` at `devicePixelRatio` (its "@2x" variant when the ratio is above 1
// and the module has one). A picture without an alpha channel has `transparent` keyed out, as
// the design's bitmaps use a colour for transparency; an invalid colour keys nothing. Null when
// the module lacks the picture or it does not decode.
QPixmap LoadBitmap(const IResourceModule& module, int id, qreal devicePixelRatio,
                   QColor transparent = QColor(255, 0, 255));

// Icon `id` of `module` with its 1x and 2x pictures; null when absent.
QIcon LoadIcon(const IResourceModule& module, int id);

// The images of a strip bitmap, each `cell` pixels wide (device-independent); empty when absent.
QList<QPixmap> SplitStrip(const QPixmap& strip, int cell);

// Bitmap `id` cut into images `cell` pixels wide: an icon per image, each with its 1x and 2x
// pictures, so it stays crisp on any screen.
QList<QIcon> LoadImageStrip(const IResourceModule& module, int id, int cell,
                            QColor transparent = QColor(255, 0, 255));

// The toolbar images of bitmap `normalId` with those of `hotId` shown under the pointer (the
// icons' Active mode), each `cell` pixels square, at 1x and 2x.
QList<QIcon> LoadToolbarIcons(const IResourceModule& module, int normalId, int hotId, int cell);

// The magenta of the design's bitmaps.
inline QColor MagentaKey() {
  return QColor(255, 0, 255);
}
