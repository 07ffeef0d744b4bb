#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The byte stream of the catalogue cache, in the framework archive's encoding: little-endian
// integers, and texts as a length prefix then the bytes without terminator. The prefix is one
// byte below 255; else 0xFF and 16 bits below 0xFFFE; else 0xFF, 0xFFFF and 32 bits.
//
// An archive is either storing (it appends to its buffer) or loading (it reads a byte range it
// does not own). A read past the end, or a text prefix this format never writes, puts a loading
// archive in the failed state: that read and every later one return false and leave their
// output untouched, so a reader may check once at the end.
// Its many public members are a read and a write for each kind of item of the stream.
class CArchive {
public:
  // A storing archive with an empty buffer.
  static CArchive ForStoring();
  // A loading archive over `data`, which must outlive it.
  static CArchive ForLoading(std::string_view data);

  bool IsStoring() const { return m_bStoring; }
  bool IsLoading() const { return !m_bStoring; }

  // The writes are inline for the common case of room already open: a cache is a few hundred
  // thousand small fields, and a call and a bounds check of the string per field cost more than
  // the bytes themselves.
  void WriteByte(std::uint8_t value) {
    if (Room() < 1) OpenRoom(1);
    m_out[m_nOut++] = static_cast<char>(value);
  }
  void WriteInt32(std::int32_t value) {
    if (Room() < 4) OpenRoom(4);
    PutInt32(m_out.data() + m_nOut, value);
    m_nOut += 4;
  }
  void WriteString(std::string_view text) {
    const std::size_t n = text.size();
    if (n >= 0xFF) {
      WriteLongString(text);
      return;
    }
    if (Room() <= n) OpenRoom(n + 1);
    char* p = m_out.data() + m_nOut;
    p[0] = static_cast<char>(n);
    std::char_traits<char>::copy(p + 1, text.data(), n);
    m_nOut += n + 1;
  }

  // The reads of a cache's hundreds of thousands of fields: their common case is inline.
  bool ReadByte(std::uint8_t& value) {
    if (m_bFailed || m_bStoring || Remaining() < 1) return ReadByteSlowly(value);
    value = static_cast<std::uint8_t>(m_in[m_nPos++]);
    return true;
  }
  bool ReadInt32(std::int32_t& value) {
    if (m_bFailed || m_bStoring || Remaining() < 4) return ReadInt32Slowly(value);
    const auto* b = reinterpret_cast<const unsigned char*>(m_in.data() + m_nPos);
    m_nPos += 4;
    value = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    return true;
  }
  bool ReadString(std::string& text);
  // A text as ReadString reads it, as a view of the archive's bytes instead of a copy.
  bool ReadView(std::string_view& text) {
    // A short text: its length in one byte, and all of it there.
    if (!m_bFailed && !m_bStoring && Remaining() >= 1) {
      const std::size_t n = static_cast<unsigned char>(m_in[m_nPos]);
      if (n < 0xFF && Remaining() - 1 >= n) {
        text = m_in.substr(m_nPos + 1, n);
        m_nPos += 1 + n;
        return true;
      }
    }
    return ReadViewSlowly(text);
  }

  // Write when storing, read when loading.
  bool Serialize(std::uint8_t& value);
  bool Serialize(std::int32_t& value);
  bool Serialize(std::string& text);

  // Passes over `count` bytes (loading); fails the archive when fewer are left.
  void Skip(std::size_t count) {
    const char* bytes;
    Take(count, bytes);
  }
  // Marks a loading archive as failed (the content is wrong though the bytes are there).
  void Fail() { m_bFailed = true; }
  bool Failed() const { return m_bFailed; }
  // Bytes not yet read (loading).
  std::size_t Remaining() const { return m_in.size() - m_nPos; }
  // Those bytes themselves (loading), for a reader that passes over many fields at once.
  std::string_view Unread() const { return m_in.substr(m_nPos); }
  // Bytes read so far (loading): where the next read starts.
  std::size_t Position() const { return m_nPos; }
  bool AtEnd() const { return m_nPos == m_in.size(); }

  // The number of bytes stored so far.
  std::size_t StoredSize() const { return m_nOut; }
  // Overwrites the 32-bit integer stored at `offset`, for a count known only once what it counts
  // is stored; nothing happens when those four bytes are not all stored.
  void OverwriteInt32(std::size_t offset, std::int32_t value) {
    if (offset <= m_nOut && m_nOut - offset >= 4) PutInt32(m_out.data() + offset, value);
  }
  // Makes room for `bytes` stored bytes in all, so that a large store grows its buffer once.
  void Reserve(std::size_t bytes) { m_out.reserve(bytes); }
  // The bytes stored so far. It cuts off the room opened ahead of the writes, so a storing
  // archive's Data is not to be called from two threads at once.
  const std::string& Data() const {
    m_out.resize(m_nOut);
    return m_out;
  }
  std::string TakeData() {
    m_out.resize(m_nOut);
    m_nOut = 0;
    std::string data = std::move(m_out);
    m_out.clear();
    return data;
  }

private:
  CArchive() = default;
  bool Take(std::size_t count, const char*& bytes);
  bool ReadByteSlowly(std::uint8_t& value);
  bool ReadInt32Slowly(std::int32_t& value);
  bool ReadViewSlowly(std::string_view& text);
  std::size_t Room() const { return m_out.size() - m_nOut; }
  // Opens at least `bytes` bytes of room after the stored bytes.
  void OpenRoom(std::size_t bytes);
  void WriteLongString(std::string_view text);
  static void PutInt32(char* p, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    p[0] = static_cast<char>(u & 0xFF);
    p[1] = static_cast<char>((u >> 8) & 0xFF);
    p[2] = static_cast<char>((u >> 16) & 0xFF);
    p[3] = static_cast<char>((u >> 24) & 0xFF);
  }

  bool m_bStoring = true;
  bool m_bFailed = false;
  // Storing: the first m_nOut bytes are the stored ones; the rest, up to m_out.size(), is room
  // opened ahead of the writes (written without growing the string each time), cut off when the
  // bytes are handed out.
  mutable std::string m_out;
  std::size_t m_nOut = 0;
  std::string_view m_in;
  std::size_t m_nPos = 0;
};
