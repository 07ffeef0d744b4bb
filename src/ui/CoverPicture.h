#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class CStringTable;
struct CId3v2Picture;

// A file's cover as the windows show it: its picture decoded to fit a box, with what the picture
// itself measures.
struct CCover {
  QImage image;             // fitted to the box asked for (never enlarged); null: nothing to show
  QSize pixels;             // the picture's own size
  std::int64_t nBytes = 0;  // the picture's bytes as the tag holds them
  bool IsNull() const { return image.isNull(); }
};

// `picture` decoded to fit `box` (device pixels); a null cover when it does not decode. Only the
// picture's header is read in full; a large JPEG is decoded straight to the smaller size. Any
// thread.
CCover DecodeCover(const CId3v2Picture& picture, QSize box);
// The cover of the MPEG file at `path` (ReadMp3Picture, DecodeCover): null for a file without
// one, or whose picture is damaged. Any thread.
CCover LoadCover(const std::string& path, QSize box);

// "600 × 600 pixels, 48.2 KB" (strings 280 to 283): the picture's size in pixels and bytes.
QString CoverSizeText(const CCover& cover, const CStringTable& strings);

inline constexpr int kStringCoverSize = 280;   // "%1 × %2 pixels, %3"
inline constexpr int kStringCoverBytes = 281;  // "%1 bytes"
inline constexpr int kStringCoverKb = 282;     // "%1 KB"
inline constexpr int kStringCoverMb = 283;     // "%1 MB"

// Reads covers on a thread of its own, for a window that follows the file the user is on: each
// Request replaces the one before, so that holding a key down reads only the covers of the rows
// it stops at, and the window never waits for a large picture.
class CCoverLoader : public QObject {
  Q_OBJECT
public:
  explicit CCoverLoader(QSize box, QObject* parent = nullptr);
  ~CCoverLoader() override;

  // The cover of the file at `path` is wanted (empty: none; Loaded then comes with a null cover).
  void Request(const std::string& path);
  // The box covers are fitted to (device pixels).
  QSize Box() const { return m_box; }

Q_SIGNALS:
  // The cover of the latest request, on the window's thread; a request replaced before it was
  // read never comes.
  void Loaded(const CCover& cover);

private:
  void Run();

  const QSize m_box;
  std::uint64_t m_nGeneration = 0;  // the window's thread only
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::string m_strPending;  // guarded by m_mutex
  std::uint64_t m_nPending = 0;
  bool m_bStop = false;
  std::thread m_thread;
};
