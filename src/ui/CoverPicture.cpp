/*
 * Decodes the cover picture of an audio file to fit a box, words its size for display, and does
 * the reading on a worker thread. Control passes from Request through a single pending slot to
 * Run, which calls LoadCover and DecodeCover, then posts the result back to the loader's own
 * thread. Generation numbers tie a result to its request, so a late one is dropped.
 */
#include "ui/CoverPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "audio/Id3v2Picture.h"
#include "resources/StringTable.h"

CCover DecodeCover(const CId3v2Picture& picture, QSize box) {
  CCover cover;
  // Wraps the tag's bytes without copying them, so `picture` must stay alive and unchanged until
  // the read below is done.
  QByteArray bytes =
      QByteArray::fromRawData(picture.strData.data(), static_cast<qsizetype>(picture.strData.size()));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return cover;
  // The bytes say what they are; a MIME type in a tag is often wrong ("image/jpg", "PNG").
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return cover;
  // In a 200 x 200 box, 100 x 80 stays as it is and 800 x 400 becomes 200 x 100. A 4000 x 10 strip
  // would scale to 200 x 0, which expandedTo raises to 200 x 1.
  const QSize fitted = size.width() <= box.width() && size.height() <= box.height()
                           ? size
                           : size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  reader.setScaledSize(fitted);
  QImage image = reader.read();
  if (image.isNull()) return cover;
  cover.image = std::move(image);
  cover.pixels = size;
  cover.nBytes = static_cast<std::int64_t>(picture.strData.size());
  return cover;
}

CCover LoadCover(const std::string& path, QSize box) {
  if (path.empty()) return {};
  const std::optional<CId3v2Picture> picture = ReadMp3Picture(path);
  return picture ? DecodeCover(*picture, box) : CCover();
}

QString CoverSizeText(const CCover& cover, const CStringTable& strings) {
  const auto tenths = [](double value) { return QString::number(value, 'f', 1).toStdString(); };
  std::string bytes;
  // Units are decimal: 999 stays in bytes, 1000 gives "1.0" for the KB text.
  if (cover.nBytes < 1000)
    bytes = ReplaceArg1(strings.Get(kStringCoverBytes), std::to_string(cover.nBytes));
  else if (cover.nBytes < 1000 * 1000)
    bytes = ReplaceArg1(strings.Get(kStringCoverKb), tenths(static_cast<double>(cover.nBytes) / 1000.0));
  else
    bytes = ReplaceArg1(strings.Get(kStringCoverMb), tenths(static_cast<double>(cover.nBytes) / 1e6));
  return QString::fromStdString(
      ReplaceArgs(strings.Get(kStringCoverSize),
                  {std::to_string(cover.pixels.width()), std::to_string(cover.pixels.height()), bytes}));
}

// ---- CCoverLoader

CCoverLoader::CCoverLoader(QSize box, QObject* parent) : QObject(parent), m_box(box) {
  m_thread = std::thread([this] { Run(); });
}

CCoverLoader::~CCoverLoader() {
  {
    std::lock_guard lock(m_mutex);
    m_bStop = true;
  }
  m_wake.notify_one();
  // The cover being read is finished first (a few milliseconds); what it posted is dropped with
  // this object.
  m_thread.join();
}

void CCoverLoader::Request(const std::string& path) {
  {
    std::lock_guard lock(m_mutex);
    m_strPending = path;
    // Generations start at 1, leaving 0 to mean that nothing is pending.
    m_nPending = ++m_nGeneration;
  }
  m_wake.notify_one();
}

void CCoverLoader::Run() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_wake.wait(lock, [this] { return m_bStop || m_nPending != 0; });
    if (m_bStop) return;
    const std::string path = std::move(m_strPending);
    const std::uint64_t generation = m_nPending;
    m_nPending = 0;
    // Unlocked while reading, so Request never waits for a decode.
    lock.unlock();
    CCover cover = LoadCover(path, m_box);
    QMetaObject::invokeMethod(
        this,
        [this, generation, cover = std::move(cover)] {
          // Runs later on the loader's thread; a Request made since then has raised m_nGeneration,
          // and this cover is discarded.
          if (generation == m_nGeneration) Q_EMIT Loaded(cover);
        },
        Qt::QueuedConnection);
    lock.lock();
  }
}
