#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CTextPool;

// Whether two texts hold the same bytes: what `a == b` tells, inline, for the short texts of a
// record compared by the thousand with those of the record before (a call of the library's
// comparison costs more than the comparison).
inline bool SameText(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char *x = a.data(), *y = b.data();
  if (n >= 8) {
    // Eight bytes at a time, the last eight overlapping those before.
    std::uint64_t u, v;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      __builtin_memcpy(&u, x + i, 8);
      __builtin_memcpy(&v, y + i, 8);
      if (u != v) return false;
    }
    __builtin_memcpy(&u, x + n - 8, 8);
    __builtin_memcpy(&v, y + n - 8, 8);
    return u == v;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

// One text field of a record, held in 8 bytes: where its bytes are, how many, and who keeps them.
// A catalogue of 100,000 records holds fourteen texts a record, most of them short and many
// the same from one record to the next (the folder, the artist, "44.1 kHz"), so a text is not a
// string of its own: it may point at bytes that others keep (a constant, or a pool that the
// catalogue's owner keeps as long as its records), and only a text set on its own (a new tag
// value, a new name) has a heap block of its own.
//
// It reads like a constant std::string (view, size, comparisons, c_str: the bytes are always
// followed by a zero byte) and is assigned from any text. A copy never outlives what it points
// at: it shares a constant's bytes, and takes bytes of its own for any other text.
// Its many public members are those of the constant std::string it reads like.
class CRecordText {
public:
  CRecordText() = default;
  explicit CRecordText(std::string_view text) { SetOwned(text); }
  CRecordText(const CRecordText& other);
  CRecordText(CRecordText&& other) noexcept : m_nBits(other.m_nBits) { other.m_nBits = 0; }
  ~CRecordText() { Release(); }

  CRecordText& operator=(const CRecordText& other);
  CRecordText& operator=(CRecordText&& other) noexcept {
    if (this != &other) {
      Release();
      m_nBits = other.m_nBits;
      other.m_nBits = 0;
    }
    return *this;
  }
  CRecordText& operator=(std::string_view text);
  CRecordText& operator=(const std::string& text) { return *this = std::string_view(text); }
  CRecordText& operator=(const char* text) { return *this = std::string_view(text); }

  // A text whose bytes (followed by a zero byte) outlive every record that may hold it: a table
  // of the program's own. Copies share them.
  static CRecordText Static(std::string_view text);
  // A text equal to `text` whose bytes are kept for the whole run of the program, held once for
  // every record (the string table's "<Undefined>", for example). For the few texts of that kind
  // only: each distinct one is kept for good.
  static CRecordText Constant(std::string_view text);

  std::string_view View() const {
    const char* bytes = Bytes();
    return bytes ? std::string_view(bytes, Length()) : std::string_view();
  }
  operator std::string_view() const { return View(); }          // NOLINT: reads like std::string
  operator std::string() const { return std::string(View()); }  // NOLINT
  std::string str() const { return std::string(View()); }

  const char* data() const { return c_str(); }
  const char* c_str() const {
    const char* bytes = Bytes();
    return bytes ? bytes : "";
  }
  std::size_t size() const { return Length(); }
  std::size_t length() const { return Length(); }
  bool empty() const { return m_nBits == 0 || Length() == 0; }
  const char* begin() const { return c_str(); }
  const char* end() const { return c_str() + size(); }
  char operator[](std::size_t i) const { return c_str()[i]; }
  char front() const { return c_str()[0]; }
  char back() const { return c_str()[size() - 1]; }
  bool starts_with(std::string_view prefix) const { return View().starts_with(prefix); }
  bool starts_with(char c) const { return View().starts_with(c); }
  bool ends_with(std::string_view suffix) const { return View().ends_with(suffix); }
  std::size_t find(std::string_view what, std::size_t from = 0) const { return View().find(what, from); }
  std::size_t find(char c, std::size_t from = 0) const { return View().find(c, from); }
  std::size_t rfind(char c, std::size_t from = std::string_view::npos) const { return View().rfind(c, from); }
  std::string substr(std::size_t from, std::size_t count = std::string_view::npos) const {
    return std::string(View().substr(from, count));
  }
  int compare(std::string_view other) const { return View().compare(other); }
  void clear() { *this = CRecordText(); }

  friend bool operator==(const CRecordText& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const CRecordText& a, const CRecordText& b) { return a.View() == b.View(); }
  friend std::strong_ordering operator<=>(const CRecordText& a, std::string_view b) { return a.View() <=> b; }
  friend std::strong_ordering operator<=>(const CRecordText& a, const CRecordText& b) {
    return a.View() <=> b.View();
  }
  friend std::string operator+(const CRecordText& a, std::string_view b) {
    std::string s;
    s.reserve(a.size() + b.size());
    s.append(a.View()).append(b);
    return s;
  }
  friend std::string operator+(std::string_view a, const CRecordText& b) {
    std::string s;
    s.reserve(a.size() + b.size());
    s.append(a).append(b.View());
    return s;
  }
  friend std::string operator+(const CRecordText& a, const CRecordText& b) { return a + b.View(); }
  friend std::string operator+(const CRecordText& a, char b) { return a + std::string_view(&b, 1); }

  // Whether the text keeps bytes of its own (for the tests of the pools).
  bool IsOwnBlock() const { return KeptBy() == kOwned; }
  // Whether the text points at the bytes of a pool.
  bool IsPooled() const { return KeptBy() == kPooled; }

private:
  friend class CTextPool;

  // The bits of a constant's or a pool's text: the address of the bytes (48 bits, as user-space
  // addresses are), who keeps them (2 bits: Keeper) and the length (14 bits, never 0: an empty
  // text is all zero bits). A text of kLongLength bytes or more keeps its length in 8 bytes before
  // its bytes instead, and the address is that of the length. A text with a block of its own is
  // the block's address and nothing else, its length at the start of the block: a leak checker
  // then sees the block held.
  static constexpr unsigned kKindShift = 48;
  static constexpr unsigned kLengthShift = 50;
  static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kKindShift) - 1;
  static constexpr std::size_t kLongLength = (std::size_t{1} << (64 - kLengthShift)) - 1;
  enum Keeper : unsigned { kStatic = 0, kOwned = 1, kPooled = 2 };

  static CRecordText Make(const char* address, std::size_t length, Keeper keeper);
  Keeper KeptBy() const {
    if ((m_nBits >> kKindShift) == 0) return m_nBits != 0 ? kOwned : kStatic;
    return static_cast<Keeper>((m_nBits >> kKindShift) & 3);
  }
  const char* Address() const { return reinterpret_cast<const char*>(m_nBits & kAddressMask); }
  // Whether the length stands in the 8 bytes at Address().
  bool LengthInBytes() const {
    const std::size_t length = m_nBits >> kLengthShift;
    return length == kLongLength || (length == 0 && m_nBits != 0);
  }
  std::size_t Length() const {
    if (!LengthInBytes()) return m_nBits >> kLengthShift;
    std::size_t stored;
    __builtin_memcpy(&stored, Address(), sizeof stored);
    return stored;
  }
  const char* Bytes() const {
    const char* address = Address();
    if (!address) return nullptr;
    return LengthInBytes() ? address + sizeof(std::size_t) : address;
  }
  void SetOwned(std::string_view text);
  // Inline: every text of every record read is set, and so released, at least once.
  void Release() {
    if (KeptBy() == kOwned) FreeOwned();
    m_nBits = 0;
  }
  void FreeOwned();

  std::uint64_t m_nBits = 0;
};

// Bytes for the texts of many records, kept together in large blocks: a text added costs no heap
// block of its own, and the records built from one cache (or one search) share them. The owner of
// the records keeps the pool, unchanged, at least as long as any of those records; a text copied
// out of a record takes bytes of its own, so copies may outlive the pool. Not for two threads at
// once; a pool filled on one thread may be read on any other once handed over.
//
// A pool takes a cache line of its own: the pools of threads that fill theirs side by side would
// otherwise share one, and every text added on one thread would take it from the others (with
// the record blocks' own, it saves a ninth of reopening 100,000 records from their cache, 8.5 ms
// rather than 9.5, bench_catalogue_search).
class alignas(64) CTextPool {
public:
  CTextPool() = default;
  CTextPool(const CTextPool&) = delete;
  CTextPool& operator=(const CTextPool&) = delete;
  CTextPool(CTextPool&&) = default;
  CTextPool& operator=(CTextPool&&) = default;

  // A text holding `text`, its bytes in this pool.
  CRecordText Add(std::string_view text);
  // A second text on the bytes of `text`, which this pool holds (Add) or which is a constant
  // (Static, Constant): a record sharing its folder or artist with the one before. Any other
  // text is copied into the pool.
  CRecordText Again(const CRecordText& text) {
    if (text.KeptBy() == CRecordText::kOwned) return Add(text.View());
    CRecordText again;
    again.m_nBits = text.m_nBits;
    return again;
  }
  // The bytes the pool holds, in all its blocks.
  std::size_t Capacity() const { return m_nCapacity; }

private:
  char* Room(std::size_t bytes);

  std::vector<std::unique_ptr<char[]>> m_blocks;
  char* m_pNext = nullptr;
  std::size_t m_nLeft = 0;
  std::size_t m_nCapacity = 0;
};

// Where the texts of a record being read go: into `m_pPool` when there is one (else each into a
// block of its own), sharing the bytes of the record read just before in the same folder
// (`m_pNeighbour`) where it holds the same text.
struct CTextPlace {
  CTextPool* m_pPool = nullptr;
  // The neighbour's field of the same name as the one set, or null.
  void Set(CRecordText& field, std::string_view text, const CRecordText* neighbourField = nullptr) const {
    if (!m_pPool) {
      field = text;
    } else if (neighbourField && SameText(neighbourField->View(), text)) {
      field = m_pPool->Again(*neighbourField);
    } else {
      field = m_pPool->Add(text);
    }
  }
};
