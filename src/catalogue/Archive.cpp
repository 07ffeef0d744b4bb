#include "catalogue/Archive.h"

#include <algorithm>

CArchive CArchive::ForStoring() {
  return CArchive();
}

CArchive CArchive::ForLoading(std::string_view data) {
  CArchive ar;
  ar.m_bStoring = false;
  ar.m_in = data;
  return ar;
}

void CArchive::OpenRoom(std::size_t bytes) {
  // Room is opened a step at a time, so its zero fill stays in the processor's cache just ahead of
  // the writes, and a small archive (one record) fills no more than it needs.
  constexpr std::size_t kSmallestStep = 256, kLargestStep = 8192;
  const std::size_t step = std::clamp(m_nOut, kSmallestStep, kLargestStep);
  std::size_t size = m_nOut + std::max(bytes, step);
  // A step past the reserved room would copy the whole buffer for bytes that may never come.
  if (size > m_out.capacity() && m_nOut + bytes <= m_out.capacity()) size = m_out.capacity();
  m_out.resize(size);
}

void CArchive::WriteLongString(std::string_view text) {
  const std::size_t n = text.size();
  char prefix[7];
  std::size_t length = 0;
  if (n < 0xFF) {
    prefix[0] = static_cast<char>(n);
    length = 1;
  } else if (n < 0xFFFE) {
    prefix[0] = static_cast<char>(0xFF);
    prefix[1] = static_cast<char>(n & 0xFF);
    prefix[2] = static_cast<char>(n >> 8);
    length = 3;
  } else {
    prefix[0] = prefix[1] = prefix[2] = static_cast<char>(0xFF);
    PutInt32(prefix + 3, static_cast<std::int32_t>(static_cast<std::uint32_t>(n)));
    length = 7;
  }
  if (Room() < length + n) OpenRoom(length + n);
  char* p = m_out.data() + m_nOut;
  std::char_traits<char>::copy(p, prefix, length);
  std::char_traits<char>::copy(p + length, text.data(), n);
  m_nOut += length + n;
}

bool CArchive::Take(std::size_t count, const char*& bytes) {
  if (m_bFailed || m_bStoring || count > Remaining()) {
    m_bFailed = true;
    return false;
  }
  bytes = m_in.data() + m_nPos;
  m_nPos += count;
  return true;
}

bool CArchive::ReadByteSlowly(std::uint8_t& value) {
  const char* b = nullptr;
  if (!Take(1, b)) return false;
  value = static_cast<std::uint8_t>(b[0]);
  return true;
}

bool CArchive::ReadInt32Slowly(std::int32_t& value) {
  const char* b = nullptr;
  if (!Take(4, b)) return false;
  std::uint32_t u = static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
                    static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
                    static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
                    static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
  value = static_cast<std::int32_t>(u);
  return true;
}

bool CArchive::ReadString(std::string& text) {
  std::string_view view;
  if (!ReadView(view)) return false;
  text.assign(view);
  return true;
}

bool CArchive::ReadViewSlowly(std::string_view& text) {
  std::size_t mark = m_nPos;
  const char* b = nullptr;
  if (!Take(1, b)) return false;
  std::size_t n = static_cast<unsigned char>(b[0]);
  if (n == 0xFF) {
    if (!Take(2, b)) return false;
    n = static_cast<unsigned char>(b[0]) | static_cast<std::size_t>(static_cast<unsigned char>(b[1])) << 8;
    if (n == 0xFFFE) {
      // The framework's marker of a wide-character text: never written by this program, and its
      // texts are 8-bit, so such a cache is not ours to read.
      m_bFailed = true;
      return false;
    }
    if (n == 0xFFFF) {
      std::int32_t n32 = 0;
      if (!ReadInt32(n32)) return false;
      n = static_cast<std::uint32_t>(n32);
    }
  }
  // A length running past the end is caught before anything is allocated.
  if (!Take(n, b)) {
    m_nPos = mark;
    m_bFailed = true;
    return false;
  }
  text = std::string_view(b, n);
  return true;
}

bool CArchive::Serialize(std::uint8_t& value) {
  if (m_bStoring) {
    WriteByte(value);
    return true;
  }
  return ReadByte(value);
}

bool CArchive::Serialize(std::int32_t& value) {
  if (m_bStoring) {
    WriteInt32(value);
    return true;
  }
  return ReadInt32(value);
}

bool CArchive::Serialize(std::string& text) {
  if (m_bStoring) {
    WriteString(text);
    return true;
  }
  return ReadString(text);
}
