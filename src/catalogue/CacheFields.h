#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "audio/AudioFile.h"
#include "catalogue/Archive.h"

// The fields of a record in the catalogue cache, in one table: their order, how each is stored
// and what it is to the record. Composing, sizing, parsing and skimming a record all go over this
// table (the loops below unroll at compile time, as hand-written code would), so a field added or
// changed is one line here.

namespace cache_fields {

// How a field is stored: a text (length prefix and bytes, CArchive), one byte, or 32 bits.
enum class Stored : std::uint8_t { Text, Byte, Int32 };

// What a field is to the record, which decides how a reader sets it.
enum class Role : std::uint8_t {
  Name,      // the file name: a plain name, checked as such
  Plain,     // a text of its own (the title)
  Folder,    // the record's folder, stored relative to the cache's base
  Shared,    // a text the record before often holds too (artist, album): its bytes are shared
  Stream,    // a text of the MPEG tables (bit rate, frequency, layer, mode), held once for all
  Kind,      // the record's kind, which must repeat the kind stored before the record
  Number,    // a number (genre index, size, time)
  Reserved,  // the number the program keeps of its own (the reading rules, the track)
};

template <Stored TStored, Role TRole, auto TMember>
struct CField {
  static constexpr Stored kStored = TStored;
  static constexpr Role kRole = TRole;
  static constexpr auto kMember = TMember;
};

// The record in the cache's order. The bit rate (a number), the fallback folder and the path key
// are not stored; a record read from a cache has a bit rate of 0.
using CRecordFields = std::tuple<CField<Stored::Text, Role::Name, &CAudioFile::m_strFileName>,
                                 CField<Stored::Text, Role::Plain, &CAudioFile::m_strTitle>,
                                 CField<Stored::Text, Role::Folder, &CAudioFile::m_strLocation>,
                                 CField<Stored::Text, Role::Shared, &CAudioFile::m_strArtist>,
                                 CField<Stored::Text, Role::Shared, &CAudioFile::m_strAlbum>,
                                 CField<Stored::Text, Role::Shared, &CAudioFile::m_strComment>,
                                 CField<Stored::Byte, Role::Number, &CAudioFile::m_nGenre>,
                                 CField<Stored::Int32, Role::Number, &CAudioFile::m_nSize>,
                                 CField<Stored::Int32, Role::Number, &CAudioFile::m_nTime>,
                                 CField<Stored::Text, Role::Stream, &CAudioFile::m_strBitrate>,
                                 CField<Stored::Text, Role::Stream, &CAudioFile::m_strFrequency>,
                                 CField<Stored::Text, Role::Stream, &CAudioFile::m_strLayer>,
                                 CField<Stored::Text, Role::Stream, &CAudioFile::m_strMode>,
                                 CField<Stored::Text, Role::Shared, &CAudioFile::m_strDate>,
                                 CField<Stored::Int32, Role::Kind, &CAudioFile::m_nType>,
                                 CField<Stored::Text, Role::Shared, &CAudioFile::m_strGenre>,
                                 CField<Stored::Int32, Role::Reserved, &CAudioFile::m_nReserved>>;

inline constexpr std::size_t kFieldCount = std::tuple_size_v<CRecordFields>;

template <std::size_t I>
using CFieldAt = std::tuple_element_t<I, CRecordFields>;

// Calls visit(CFieldAt<I>{}, std::integral_constant<std::size_t, I>{}) for every field, in order.
template <typename TVisit>
constexpr void ForEachField(TVisit&& visit) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(CFieldAt<I>{}, std::integral_constant<std::size_t, I>{}), ...);
  }
  (std::make_index_sequence<kFieldCount>{});
}

// The place of the first field of `role`.
template <Role TRole>
constexpr std::size_t IndexOf() {
  std::size_t found = kFieldCount;
  ForEachField([&](auto field, auto index) {
    if (decltype(field)::kRole == TRole && found == kFieldCount) found = index;
  });
  return found;
}

inline constexpr std::size_t kName = IndexOf<Role::Name>();
inline constexpr std::size_t kFolder = IndexOf<Role::Folder>();
inline constexpr std::size_t kKind = IndexOf<Role::Kind>();
inline constexpr std::size_t kReserved = IndexOf<Role::Reserved>();

// Where each field's value is kept while a record is read (CStoredFields): the texts one after
// the other, and the numbers.
inline constexpr std::size_t kTextCount = [] {
  std::size_t texts = 0;
  ForEachField([&](auto field, auto) { texts += decltype(field)::kStored == Stored::Text ? 1 : 0; });
  return texts;
}();
inline constexpr std::size_t kNumberCount = kFieldCount - kTextCount;
inline constexpr auto kSlot = [] {
  std::array<std::size_t, kFieldCount> slots{};
  std::size_t texts = 0, numbers = 0;
  ForEachField([&](auto field, auto index) {
    slots[index] = decltype(field)::kStored == Stored::Text ? texts++ : numbers++;
  });
  return slots;
}();

// The bytes of one record with every text empty, the kind stored before it included: the fewest
// a stored record takes.
inline constexpr std::size_t kEmptyRecordBytes = [] {
  std::size_t bytes = 4;
  ForEachField([&](auto field, auto) { bytes += decltype(field)::kStored == Stored::Int32 ? 4 : 1; });
  return bytes;
}();

}  // namespace cache_fields

// A stored record's fields as they stand in the cache's bytes: the texts as views of the bytes,
// the numbers as read, each at its field's slot (cache_fields::kSlot). Read for every record of a
// cache, so it is kept as small as the fields.
struct CStoredFields {
  std::string_view m_texts[cache_fields::kTextCount];
  std::int32_t m_numbers[cache_fields::kNumberCount] = {};

  // The value of the field at `index` in the table.
  std::string_view& Text(std::size_t index) { return m_texts[cache_fields::kSlot[index]]; }
  std::int32_t& Number(std::size_t index) { return m_numbers[cache_fields::kSlot[index]]; }
  std::string_view Text(std::size_t index) const { return m_texts[cache_fields::kSlot[index]]; }
  std::int32_t Number(std::size_t index) const { return m_numbers[cache_fields::kSlot[index]]; }

  std::string_view Name() const { return Text(cache_fields::kName); }
  std::string_view Folder() const { return Text(cache_fields::kFolder); }
  std::int32_t Kind() const { return Number(cache_fields::kKind); }
  std::int32_t Reserved() const { return Number(cache_fields::kReserved); }
};

// The bytes WriteString takes for a text of `size` bytes.
constexpr std::size_t StoredTextSize(std::size_t size) {
  return size + (size < 0xFF ? 1 : size < 0xFFFE ? 3 : 7);
}

// The text `record` stores in the text field `Member`: its folder relative to `base` (empty
// when it is not longer than the base), else the text itself.
template <typename TField>
std::string_view StoredText(const CAudioFile& record, std::size_t baseSize) {
  const std::string_view text = (record.*TField::kMember).View();
  if constexpr (TField::kRole == cache_fields::Role::Folder)
    return text.size() > baseSize ? text.substr(baseSize) : std::string_view();
  else
    return text;
}

// Writes the fields of `record`, its folder relative to `base` (what follows its kind).
inline void StoreFields(CArchive& ar, const CAudioFile& record, std::string_view base) {
  cache_fields::ForEachField([&](auto field, auto) {
    using F = decltype(field);
    if constexpr (F::kStored == cache_fields::Stored::Text)
      ar.WriteString(StoredText<F>(record, base.size()));
    else if constexpr (F::kStored == cache_fields::Stored::Byte)
      ar.WriteByte(record.*F::kMember);
    else
      ar.WriteInt32(record.*F::kMember);
  });
}

// The bytes StoreFields writes for `record`, with the kind before it.
inline std::size_t StoredSize(const CAudioFile& record, std::size_t baseSize) {
  std::size_t bytes = 4;
  cache_fields::ForEachField([&](auto field, auto) {
    using F = decltype(field);
    if constexpr (F::kStored == cache_fields::Stored::Text)
      bytes += StoredTextSize(StoredText<F>(record, baseSize).size());
    else
      bytes += F::kStored == cache_fields::Stored::Byte ? 1 : 4;
  });
  return bytes;
}

namespace cache_fields {

inline std::int32_t Int32At(const unsigned char* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace cache_fields

// Reads the fields of one record from the start of `in` when every text of it is short (under
// 255 bytes, its length in one byte) and all of it is there, as nearly every record is: into `f`,
// with the number of bytes it takes into `used`. False otherwise, `f` then partly filled.
inline bool ReadShortFields(std::string_view in, CStoredFields& f, std::size_t& used) {
  using namespace cache_fields;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const unsigned char* const end = p + in.size();
  bool ok = true;
  ForEachField([&](auto field, auto index) {
    using F = decltype(field);
    if (!ok) return;
    if constexpr (F::kStored == Stored::Text) {
      const std::size_t n = p < end ? *p : 0xFF;
      ok = n < 0xFF && static_cast<std::size_t>(end - p) > n;
      if (!ok) return;
      f.Text(index) = std::string_view(reinterpret_cast<const char*>(p) + 1, n);
      p += 1 + n;
    } else if constexpr (F::kStored == Stored::Byte) {
      ok = p < end;
      if (ok) f.Number(index) = *p++;
    } else {
      ok = end - p >= 4;
      if (!ok) return;
      f.Number(index) = Int32At(p);
      p += 4;
    }
  });
  if (ok) used = static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(in.data()));
  return ok;
}

// Reads the fields of one record (what follows its kind); false, with the archive failed, when
// it is cut.
inline bool ReadStoredFields(CArchive& ar, CStoredFields& f) {
  std::size_t used = 0;
  if (!ar.Failed() && ReadShortFields(ar.Unread(), f, used)) {
    ar.Skip(used);
    return true;
  }
  cache_fields::ForEachField([&](auto field, auto index) {
    using F = decltype(field);
    if constexpr (F::kStored == cache_fields::Stored::Text) {
      ar.ReadView(f.Text(index));
    } else if constexpr (F::kStored == cache_fields::Stored::Byte) {
      std::uint8_t byte = 0;
      if (ar.ReadByte(byte)) f.Number(index) = byte;
    } else {
      ar.ReadInt32(f.Number(index));
    }
  });
  return !ar.Failed();
}
