#include "audio/RecordText.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

static_assert(sizeof(void*) == 8, "a record text keeps a 48-bit address beside its length");

namespace {

// Where Constant keeps its texts: for the whole run, each once.
struct CConstantTexts {
  std::mutex m_mutex;
  std::unordered_set<std::string> m_texts;
};

CConstantTexts& ConstantTexts() {
  // Never destroyed: records that outlive the static objects (a program ending without freeing
  // its catalogue) may still point at them.
  static CConstantTexts* texts = new CConstantTexts;
  return *texts;
}

}  // namespace

CRecordText CRecordText::Make(const char* address, std::size_t length, Keeper keeper) {
  const auto bits = reinterpret_cast<std::uintptr_t>(address);
  // User-space addresses take 47 bits on the machines this runs on (the kernel hands out higher
  // ones only to a program that asks for them).
  if ((bits & ~kAddressMask) != 0) std::abort();
  CRecordText text;
  const std::uint64_t shownLength = length < kLongLength ? length : kLongLength;
  text.m_nBits = bits | (std::uint64_t{keeper} << kKindShift) | (shownLength << kLengthShift);
  return text;
}

void CRecordText::SetOwned(std::string_view text) {
  m_nBits = 0;
  if (text.empty()) return;
  const std::size_t length = text.size();
  auto* block = static_cast<char*>(std::malloc(sizeof length + length + 1));
  if (!block) throw std::bad_alloc();
  std::memcpy(block, &length, sizeof length);
  std::memcpy(block + sizeof length, text.data(), length);
  block[sizeof length + length] = '\0';
  const auto bits = reinterpret_cast<std::uintptr_t>(block);
  if ((bits & ~kAddressMask) != 0) std::abort();  // as in Make
  m_nBits = bits;
}

void CRecordText::FreeOwned() {
  std::free(const_cast<char*>(Address()));
}

CRecordText::CRecordText(const CRecordText& other) {
  if (other.KeptBy() == kStatic)
    m_nBits = other.m_nBits;
  else
    SetOwned(other.View());
}

CRecordText& CRecordText::operator=(const CRecordText& other) {
  if (this == &other) return *this;
  CRecordText copy(other);
  return *this = std::move(copy);
}

CRecordText& CRecordText::operator=(std::string_view text) {
  // `text` may be this text's own bytes: copied before they are released.
  CRecordText copy;
  copy.SetOwned(text);
  return *this = std::move(copy);
}

CRecordText CRecordText::Static(std::string_view text) {
  if (text.empty()) return CRecordText();
  if (text.size() >= kLongLength) return Constant(text);
  return Make(text.data(), text.size(), kStatic);
}

CRecordText CRecordText::Constant(std::string_view text) {
  if (text.empty()) return CRecordText();
  // Each thread remembers the last text it asked for: records made one after the other ask for
  // the same few, and the lock is then not taken.
  thread_local const std::string* last = nullptr;
  const std::string* kept = last;
  if (!kept || *kept != text) {
    CConstantTexts& texts = ConstantTexts();
    const std::lock_guard<std::mutex> lock(texts.m_mutex);
    kept = &*texts.m_texts.emplace(text).first;
    last = kept;
  }
  if (kept->size() >= kLongLength) {
    CRecordText copy;
    copy.SetOwned(*kept);
    return copy;
  }
  return Make(kept->c_str(), kept->size(), kStatic);
}

char* CTextPool::Room(std::size_t bytes) {
  // Blocks small enough that the unused end of the last one costs little in a pool of each
  // thread; a big text gets a block of its own, and the current block stays the one to fill.
  constexpr std::size_t kBlock = 64 * 1024;
  if (bytes > kBlock / 4) {
    m_blocks.push_back(std::unique_ptr<char[]>(new char[bytes]));
    m_nCapacity += bytes;
    return m_blocks.back().get();
  }
  if (bytes > m_nLeft) {
    m_blocks.push_back(std::unique_ptr<char[]>(new char[kBlock]));
    m_pNext = m_blocks.back().get();
    m_nLeft = kBlock;
    m_nCapacity += kBlock;
  }
  char* room = m_pNext;
  m_pNext += bytes;
  m_nLeft -= bytes;
  return room;
}

CRecordText CTextPool::Add(std::string_view text) {
  if (text.empty()) return CRecordText();
  const bool isLong = text.size() >= CRecordText::kLongLength;
  const std::size_t header = isLong ? sizeof(std::size_t) : 0;
  char* room = Room(header + text.size() + 1);
  if (isLong) {
    const std::size_t length = text.size();
    std::memcpy(room, &length, sizeof length);
  }
  std::memcpy(room + header, text.data(), text.size());
  room[header + text.size()] = '\0';
  return CRecordText::Make(room, text.size(), CRecordText::kPooled);
}
