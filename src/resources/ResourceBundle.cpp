#include "resources/ResourceBundle.h"

#include <cstdint>
#include <vector>

namespace {

// The node flags of the format.
constexpr unsigned kCompressedZlib = 0x01;
constexpr unsigned kDirectory = 0x02;
constexpr unsigned kCompressedZstd = 0x04;

class CBundleReader {
public:
  explicit CBundleReader(std::string_view bytes) : m_bytes(bytes) {}

  bool Has(std::uint64_t offset, std::uint64_t count) const {
    return offset <= m_bytes.size() && count <= m_bytes.size() - offset;
  }
  std::uint32_t U32(std::uint64_t offset) const {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte(offset + i);
    return value;
  }
  std::uint16_t U16(std::uint64_t offset) const {
    return static_cast<std::uint16_t>((Byte(offset) << 8) | Byte(offset + 1));
  }
  unsigned Byte(std::uint64_t offset) const { return static_cast<unsigned char>(m_bytes[offset]); }
  std::size_t Size() const { return m_bytes.size(); }

private:
  std::string_view m_bytes;
};

CBundleCheck Fault(std::string text) {
  return CBundleCheck{false, std::move(text)};
}

// The content size a zstd frame header declares; false when the header is cut short, is not a
// frame, or declares no size (Qt then cannot size its buffer and refuses the entry anyway, but an
// entry that never reads is a damaged bundle).
bool ZstdContentSize(const CBundleReader& in, std::uint64_t start, std::uint64_t length,
                     std::uint64_t& size) {
  if (length < 5 || in.U32(start) != 0x28B52FFDu) return false;  // the magic, little-endian 0xFD2FB528
  const unsigned descriptor = in.Byte(start + 4);
  const unsigned sizeFlag = descriptor >> 6;
  const bool singleSegment = (descriptor & 0x20) != 0;
  const unsigned dictionaryFlag = descriptor & 0x03;
  std::uint64_t pos = 5 + (singleSegment ? 0 : 1);
  static constexpr unsigned kDictionaryBytes[4] = {0, 1, 2, 4};
  pos += kDictionaryBytes[dictionaryFlag];
  static constexpr unsigned kSizeBytes[4] = {0, 2, 4, 8};
  const unsigned sizeBytes = sizeFlag == 0 && singleSegment ? 1 : kSizeBytes[sizeFlag];
  if (sizeBytes == 0 || pos + sizeBytes > length) return false;
  size = 0;
  for (unsigned i = sizeBytes; i-- > 0;) size = (size << 8) | in.Byte(start + pos + i);
  if (sizeBytes == 2) size += 256;
  return true;
}

}  // namespace

CBundleCheck CheckResourceBundle(std::string_view bytes) {
  const CBundleReader in(bytes);
  if (bytes.size() > kMaxBundleBytes) return Fault("larger than a bundle may be");
  if (!in.Has(0, 20)) return Fault("shorter than the header");
  if (bytes.substr(0, 4) != "qres") return Fault("not a resource bundle");
  const std::uint32_t version = in.U32(4);
  if (version < 1 || version > 3) return Fault("unknown format version");
  // Offsets are signed 32-bit numbers in Qt's reader: a negative one points before the file.
  const std::uint32_t treeOffset = in.U32(8);
  const std::uint32_t dataOffset = in.U32(12);
  const std::uint32_t namesOffset = in.U32(16);
  if (version >= 3) {
    if (!in.Has(0, 24)) return Fault("shorter than the header");
    if ((in.U32(20) & ~(kCompressedZlib | kCompressedZstd)) != 0) return Fault("unknown bundle flags");
  }
  for (std::uint32_t offset : {treeOffset, dataOffset, namesOffset}) {
    if (offset >= bytes.size() || offset > 0x7FFFFFFFu) return Fault("a section offset outside the file");
  }

  const std::uint64_t nodeSize = version >= 2 ? 22 : 14;
  // Every node index must lie inside the file; this also keeps Qt's int arithmetic on node
  // offsets (index times node size) from overflowing.
  const std::uint64_t nodeCount = (bytes.size() - treeOffset) / nodeSize;
  if (nodeCount == 0) return Fault("no root node");
  const auto nodeAt = [&](std::uint64_t index) { return treeOffset + index * nodeSize; };

  if ((in.U16(nodeAt(0) + 4) & kDirectory) == 0) return Fault("the root is not a folder");
  std::vector<bool> seen(static_cast<std::size_t>(nodeCount), false);
  std::vector<std::uint64_t> folders{0};
  seen[0] = true;
  while (!folders.empty()) {
    const std::uint64_t folder = folders.back();
    folders.pop_back();
    const std::uint32_t childCount = in.U32(nodeAt(folder) + 6);
    const std::uint32_t firstChild = in.U32(nodeAt(folder) + 10);
    if (childCount == 0) continue;
    // Children come after their folder, as the resource compiler writes them: no loops.
    if (firstChild <= folder || firstChild >= nodeCount || childCount > nodeCount - firstChild)
      return Fault("a folder's children outside the tree");
    for (std::uint64_t child = firstChild; child < firstChild + childCount; ++child) {
      if (seen[static_cast<std::size_t>(child)]) return Fault("a node reached twice");
      seen[static_cast<std::size_t>(child)] = true;
      const std::uint64_t node = nodeAt(child);
      const std::uint32_t nameOffset = in.U32(node);
      if (nameOffset > 0x7FFFFFFFu || !in.Has(std::uint64_t{namesOffset} + nameOffset, 6))
        return Fault("a name outside the file");
      const std::uint64_t nameLength = in.U16(std::uint64_t{namesOffset} + nameOffset);
      if (!in.Has(std::uint64_t{namesOffset} + nameOffset + 6, nameLength * 2))
        return Fault("a name outside the file");
      const unsigned flags = in.U16(node + 4);
      if ((flags & kDirectory) != 0) {
        folders.push_back(child);
        continue;
      }
      const std::uint32_t payloadOffset = in.U32(node + 10);
      const std::uint64_t payload = std::uint64_t{dataOffset} + payloadOffset;
      if (payloadOffset > 0x7FFFFFFFu || !in.Has(payload, 4)) return Fault("a file's data outside the file");
      const std::uint64_t length = in.U32(payload);
      if (!in.Has(payload + 4, length)) return Fault("a file's data outside the file");
      const unsigned compression = flags & (kCompressedZlib | kCompressedZstd);
      if (compression == kCompressedZlib) {
        // qCompress form: the uncompressed size, big-endian, then the zlib stream.
        if (length < 4) return Fault("a compressed file without its size");
        if (in.U32(payload + 4) > kMaxBundleEntryBytes) return Fault("a file larger than a bundle may hold");
      } else if (compression == kCompressedZstd) {
        std::uint64_t size = 0;
        if (!ZstdContentSize(in, payload + 4, length, size))
          return Fault("a compressed file without its size");
        if (size > kMaxBundleEntryBytes) return Fault("a file larger than a bundle may hold");
      }
    }
  }
  return CBundleCheck{true, {}};
}
