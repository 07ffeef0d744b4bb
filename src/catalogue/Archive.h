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
class CArchive {
public:
  // A storing archive with an empty buffer.
  static CArchive ForStoring();
  // A loading archive over `data`, which must outlive it.
  static CArchive ForLoading(std::string_view data);

  bool IsStoring() const { return m_bStoring; }
  bool IsLoading() const { return !m_bStoring; }

  void WriteByte(std::uint8_t value);
  void WriteInt32(std::int32_t value);
  void WriteString(std::string_view text);

  bool ReadByte(std::uint8_t& value);
  bool ReadInt32(std::int32_t& value);
  bool ReadString(std::string& text);

  // Write when storing, read when loading.
  bool Serialize(std::uint8_t& value);
  bool Serialize(std::int32_t& value);
  bool Serialize(std::string& text);

  // Marks a loading archive as failed (the content is wrong though the bytes are there).
  void Fail() { m_bFailed = true; }
  bool Failed() const { return m_bFailed; }
  // Bytes not yet read (loading).
  std::size_t Remaining() const { return m_in.size() - m_nPos; }
  bool AtEnd() const { return m_nPos == m_in.size(); }

  // Makes room for `bytes` stored bytes in all, so that a large store grows its buffer once.
  void Reserve(std::size_t bytes) { m_out.reserve(bytes); }
  // The bytes stored so far.
  const std::string& Data() const { return m_out; }
  std::string TakeData() { return std::move(m_out); }

private:
  CArchive() = default;
  bool Take(std::size_t count, const char*& bytes);

  bool m_bStoring = true;
  bool m_bFailed = false;
  std::string m_out;
  std::string_view m_in;
  std::size_t m_nPos = 0;
};
