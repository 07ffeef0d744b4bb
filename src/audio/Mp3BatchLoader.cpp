#include "audio/Mp3BatchLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "audio/Id3v1Tag.h"
#include "audio/Mp3File.h"
#include "audio/MpegStream.h"
#include "platform/Directory.h"
#include "platform/FileIo.h"
#include "platform/IoRing.h"

// What is known of one file of the batch as its steps complete. The buffers are the kernel's to
// fill: they are read only as far as the reads filled them.
struct CMp3BatchLoader::CSlot {  // NOLINT(cppcoreguidelines-pro-type-member-init)
  enum class State { Pending, Open, Done };
  std::unique_ptr<CMp3File> record;
  const CAudioFile* neighbour = nullptr;  // the record before in the same folder, for its texts
  std::string path;
  State state = State::Pending;
  int fd = -1;
  CFileInfo info;
  int headResult = -1;
  int tailResult = -1;
  int moreResult = -1;
  std::uint64_t moreOffset = 0;
  std::array<std::uint8_t, kMpegFirstRead> head;
  CId3v1Block tail;
  // The first block after a leading ID3v2 tag that the head does not hold whole: the first MPEG
  // frame's.
  std::array<std::uint8_t, kMpegFirstRead> more;
};

namespace {

// Tags of the ring's operations: the slot, and which of its reads.
constexpr std::uint64_t kTail = 1ull << 32;

}  // namespace

std::unique_ptr<CMp3BatchLoader> CMp3BatchLoader::Create() {
  // Each file takes two reads at once: room for a whole batch of them.
  std::unique_ptr<CIoRing> ring = CIoRing::Create(2 * kBatch);
  if (!ring || ring->Room() < 2 * kBatch) return nullptr;
  return std::unique_ptr<CMp3BatchLoader>(new CMp3BatchLoader(std::move(ring)));
}

CMp3BatchLoader::CMp3BatchLoader(std::unique_ptr<CIoRing> ring) : m_slots(kBatch), m_pRing(std::move(ring)) {}

CMp3BatchLoader::~CMp3BatchLoader() = default;

void CMp3BatchLoader::Load(const CAudioOptions& options, std::span<const CFoundFile> files,
                           std::vector<std::unique_ptr<CAudioFile>>& records, CTextPool* pool) {
  const std::size_t count = std::min(files.size(), kBatch);
  records.clear();
  records.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Field by field: the buffers are filled before they are read, and clearing them would cost
    // as much as a file's reads.
    CSlot& slot = m_slots[i];
    slot.record = std::make_unique<CMp3File>(options);
    slot.state = CSlot::State::Pending;
    slot.fd = -1;
    slot.headResult = -1;
    slot.tailResult = -1;
    slot.moreResult = -1;
  }

  // Opens. A record that names no file on disk fails here as Load fails.
  bool ringOk = !m_bFewDescriptors;
  for (std::size_t i = 0; i < count && ringOk; ++i) {
    CSlot& slot = m_slots[i];
    slot.neighbour = nullptr;
    if (pool && i > 0 && m_slots[i - 1].record && files[i].m_strFolder == files[i - 1].m_strFolder)
      slot.neighbour = m_slots[i - 1].record.get();
    if (!slot.record->BeginLoad(files[i].m_strFolder, files[i].m_strName, pool, slot.neighbour)) {
      slot.state = CSlot::State::Done;
      slot.record.reset();
      continue;
    }
    slot.path = slot.record->GetFilePath();
    ringOk = m_pRing->QueueOpen(slot.path.c_str(), O_RDONLY | kNonBlockingOpenFlags, i) && ringOk;
  }
  // Run even when queueing failed: nothing queued may be left for a later batch to run.
  const bool opened = m_pRing->Run([&](std::uint64_t tag, int result) {
    CSlot& slot = m_slots[tag];
    // Interrupted, or out of descriptors: the file gets the usual calls later, alone, as it would
    // have had them.
    if (result == -EMFILE || result == -ENFILE || result == -EAGAIN || result == -EINTR) {
      m_bFewDescriptors = m_bFewDescriptors || result == -EMFILE || result == -ENFILE;
      return;
    }
    slot.state = CSlot::State::Open;
    slot.fd = result;
  });
  ringOk = opened && ringOk;
  if (m_bFewDescriptors) {
    // A batch would hold every descriptor left, and the rest of the program could open nothing
    // meanwhile: this batch and the next are read one file at a time.
    for (std::size_t i = 0; i < count; ++i) {
      CSlot& slot = m_slots[i];
      if (slot.state != CSlot::State::Open) continue;
      if (slot.fd >= 0) ::close(slot.fd);
      slot.fd = -1;
      slot.state = CSlot::State::Pending;
    }
    ringOk = false;
  }

  // Only regular files are read; then the tag and the first block of each.
  for (std::size_t i = 0; i < count && ringOk; ++i) {
    CSlot& slot = m_slots[i];
    if (slot.state != CSlot::State::Open) continue;
    if (slot.fd < 0 || !GetFileInfo(slot.fd, slot.info) || !S_ISREG(slot.info.nMode) ||
        slot.info.nSize < kId3v1Size) {
      if (slot.fd >= 0) ::close(slot.fd);
      slot.fd = -1;
      slot.state = CSlot::State::Done;
      slot.record.reset();
      continue;
    }
    const auto headWanted =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(slot.head.size(), slot.info.nSize));
    ringOk =
        m_pRing->QueueRead(slot.fd, slot.tail.data(), kId3v1Size, slot.info.nSize - kId3v1Size, i | kTail) &&
        m_pRing->QueueRead(slot.fd, slot.head.data(), headWanted, 0, i) && ringOk;
  }
  const bool read = m_pRing->Run([&](std::uint64_t tag, int result) {
    CSlot& slot = m_slots[tag & ~kTail];
    (tag & kTail ? slot.tailResult : slot.headResult) = result;
  });
  ringOk = read && ringOk;

  // Behind a tag larger than the head (pictures), the frame search begins at the tag's end: that
  // block is read for the whole batch at once as well.
  bool queuedMore = false;
  for (std::size_t i = 0; i < count && ringOk; ++i) {
    CSlot& slot = m_slots[i];
    if (slot.state != CSlot::State::Open || slot.headResult < 10) continue;
    const std::uint64_t tagEnd = Id3v2TagLength(std::span<const std::uint8_t>(slot.head.data(), 10));
    const auto headRead = static_cast<std::uint64_t>(slot.headResult);
    if (tagEnd == 0 || tagEnd + slot.more.size() <= headRead || tagEnd >= slot.info.nSize) continue;
    slot.moreOffset = tagEnd;
    const auto wanted =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(slot.more.size(), slot.info.nSize - tagEnd));
    ringOk = m_pRing->QueueRead(slot.fd, slot.more.data(), wanted, tagEnd, i) && ringOk;
    queuedMore = true;
  }
  if (queuedMore) {
    ringOk = m_pRing->Run([&](std::uint64_t tag, int result) { m_slots[tag].moreResult = result; }) && ringOk;
  }

  // The records, from what was read; a read the ring did not complete whole is made again the
  // usual way inside FinishLoad.
  for (std::size_t i = 0; i < count && ringOk; ++i) {
    CSlot& slot = m_slots[i];
    if (slot.state != CSlot::State::Open) continue;
    std::span<const std::uint8_t> head;
    if (slot.headResult > 0)
      head = std::span<const std::uint8_t>(slot.head.data(), static_cast<std::size_t>(slot.headResult));
    std::span<const std::uint8_t> tail;
    if (slot.tailResult == static_cast<int>(kId3v1Size)) tail = slot.tail;
    std::span<const std::uint8_t> more;
    if (slot.moreResult > 0)
      more = std::span<const std::uint8_t>(slot.more.data(), static_cast<std::size_t>(slot.moreResult));
    // A neighbour whose own load failed is gone: its texts are not shared.
    const CAudioFile* neighbour = i > 0 && m_slots[i - 1].record ? slot.neighbour : nullptr;
    if (slot.record->FinishLoad(slot.fd, slot.info, head, tail, slot.moreOffset, more, pool, neighbour) == 0)
      slot.record.reset();
    slot.state = CSlot::State::Done;
  }
  // Closes. A descriptor handed to the ring is the ring's to close, unless it says the close
  // never ran: closing it here as well could close a descriptor opened since by someone else.
  std::vector<int>& closing = m_closing;
  closing.assign(count, -1);
  for (std::size_t i = 0; i < count; ++i) {
    CSlot& slot = m_slots[i];
    if (slot.state != CSlot::State::Done || slot.fd < 0) continue;
    if (ringOk && m_pRing->QueueClose(slot.fd, i)) {
      closing[i] = slot.fd;
      slot.fd = -1;
    } else {
      ringOk = false;
      ::close(slot.fd);
      slot.fd = -1;
    }
  }
  m_pRing->Run([&](std::uint64_t tag, int result) {
    if (tag < count && result == -ECANCELED && closing[tag] >= 0) ::close(closing[tag]);
  });
  LoadRest(files.first(count));
  for (std::size_t i = 0; i < count; ++i) {
    if (m_slots[i].record) records[i] = std::move(m_slots[i].record);
  }
}

void CMp3BatchLoader::LoadRest(std::span<const CFoundFile> files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    CSlot& slot = m_slots[i];
    if (slot.state == CSlot::State::Done) continue;
    if (slot.fd >= 0) ::close(slot.fd);
    slot.fd = -1;
    slot.state = CSlot::State::Done;
    if (slot.record->Load(files[i].m_strFolder, files[i].m_strName, std::string()) == 0) slot.record.reset();
  }
}
