// The patch of a cache (CacheFormat.h): the records of changed files rewritten in place, every
// other byte kept.
#include "catalogue/CacheFormat.h"

#include <algorithm>
#include <unordered_set>

#include "audio/Mp3File.h"
#include "catalogue/CacheRecordLoader.h"
#include "platform/FileIo.h"

std::vector<std::string_view> CCachePatch::Pieces(std::string_view old) const {
  std::vector<std::string_view> pieces;
  pieces.reserve(m_pieces.size());
  for (const CPiece& piece : m_pieces)
    pieces.push_back((piece.m_bNew ? std::string_view(m_new) : old).substr(piece.m_nStart, piece.m_nSize));
  return pieces;
}

std::string CCachePatch::Join(std::string_view old) const {
  std::string joined;
  for (std::string_view piece : Pieces(old)) joined += piece;
  return joined;
}

namespace {

// A patch made in one pass over a skimmed cache's records, each kept, dropped or replaced in
// order; the record count first, set once the records are counted.
class CPatchBuilder {
public:
  // The record count of a cache stands at `countAt`.
  explicit CPatchBuilder(std::size_t countAt) : m_nKeptUpTo(countAt + 4) {
    Keep(0, countAt);
    Add(std::string(4, '\0'));
  }
  void Keep() { ++m_nCount; }
  void Drop(const CSkimmedRecord& skimmed) { Cut(skimmed.m_nStart, skimmed.m_nEnd); }
  void Replace(const CSkimmedRecord& skimmed, std::string_view fresh) {
    Cut(skimmed.m_nStart, skimmed.m_nEnd);
    Add(fresh);
    ++m_nCount;
  }
  // Everything from `start` to the end of the cache.
  void ReplaceTail(std::size_t start, std::string_view fresh) {
    Keep(m_nKeptUpTo, start);
    m_nKeptUpTo = std::string::npos;
    m_bAny = true;
    Add(fresh);
  }
  // The patch of a cache of `size` bytes; empty when nothing changed.
  CCachePatch Finish(std::size_t size) {
    if (!m_bAny) return {};
    if (m_nKeptUpTo != std::string::npos) Keep(m_nKeptUpTo, size);
    CArchive count = CArchive::ForStoring();
    count.WriteInt32(m_nCount);
    m_patch.m_new.replace(0, 4, count.Data());
    return std::move(m_patch);
  }

private:
  void Keep(std::size_t start, std::size_t end) {
    if (end > start) m_patch.m_pieces.push_back({false, start, end - start});
  }
  void Add(std::string_view fresh) {
    m_patch.m_pieces.push_back({true, m_patch.m_new.size(), fresh.size()});
    m_patch.m_new += fresh;
  }
  void Cut(std::size_t start, std::size_t end) {
    Keep(m_nKeptUpTo, start);
    m_nKeptUpTo = end;
    m_bAny = true;
  }

  CCachePatch m_patch;
  std::size_t m_nKeptUpTo;
  std::int32_t m_nCount = 0;
  bool m_bAny = false;
};

}  // namespace

CCachePatch PatchCache(std::string_view bytes, std::string_view base, const CSkimmedCache& skim,
                       const CCacheChanges& changes, const CAudioOptions& options,
                       const std::string* playlists) {
  // The records of a large cache are passed over by their names, a path being made only for a
  // record whose name is one of the changed files'.
  std::vector<std::string_view> names;
  for (const auto& change : changes) {
    const std::string_view path = change.first;
    names.push_back(path.substr(path.rfind('/') + 1));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // A few names are compared one by one (a tag edit changes one file); many are looked up.
  const std::unordered_set<std::string_view> nameSet =
      names.size() > 8 ? std::unordered_set<std::string_view>(names.begin(), names.end())
                       : std::unordered_set<std::string_view>();
  const auto changedName = [&](std::string_view name) {
    if (names.size() > 8) return nameSet.contains(name);
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  // And by their folders: the names of a collection repeat ("01 Intro.mp3") in many folders.
  std::vector<std::string_view> parents;
  for (const auto& change : changes) {
    const std::string_view path = change.first;
    const std::size_t slash = path.rfind('/');
    parents.push_back(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
  }
  const std::unordered_set<std::string_view> parentSet(parents.begin(), parents.end());
  std::vector<char> changedFolder(skim.m_folders.size());
  for (std::size_t i = 0; i < skim.m_folders.size(); ++i)
    changedFolder[i] = parentSet.contains(skim.m_folders[i]) ? 1 : 0;
  CPatchBuilder patch(skim.m_nCountAt);
  for (const CSkimmedRecord& skimmed : skim.m_records) {
    const auto it = changedFolder[skimmed.m_nFolder] && changedName(skimmed.m_name)
                        ? changes.find(JoinPath(skim.m_folders[skimmed.m_nFolder], skimmed.m_name))
                        : changes.end();
    if (it == changes.end()) {
      patch.Keep();
      continue;
    }
    if (it->second == nullptr) {  // the file is gone
      patch.Drop(skimmed);
      continue;
    }
    // The stored record is made only now: what the desktop program keeps of its own (kind, genre
    // text, the reading rules of the reserved value) stays; the track number is the file's.
    CArchive stored = CArchive::ForLoading(bytes.substr(skimmed.m_nStart, skimmed.m_nEnd - skimmed.m_nStart));
    std::int32_t kind = 0;
    stored.ReadInt32(kind);
    std::unique_ptr<CAudioFile> record = MakeCachedRecord(kind, options);  // a kind the skim took
    CRecordLoader(base, nullptr).Load(stored, *record, kind);
    // The file is read again: another process may have written its tag since the change was
    // made, and the cache must show the file as it is now, both changes in.
    const CAudioFile& change = *it->second;
    CMp3File now(options);
    const bool reread = record->m_nType == kAudioTypeMp3 &&
                        now.Load(change.m_strLocation, change.m_strFileName, std::string()) != 0;
    // The rest is what the file holds now.
    record->Copy(reread ? static_cast<const CAudioFile&>(now) : change);
    CArchive ar = CArchive::ForStoring();
    ar.WriteInt32(record->m_nType);
    SerializeRelative(ar, *record, base);
    if (ar.Data() == bytes.substr(skimmed.m_nStart, skimmed.m_nEnd - skimmed.m_nStart))
      patch.Keep();  // the file holds what the cache says already
    else
      patch.Replace(skimmed, ar.Data());
  }
  if (playlists && *playlists != bytes.substr(skim.m_nPlaylistsAt))
    patch.ReplaceTail(skim.m_nPlaylistsAt, *playlists);
  return patch.Finish(bytes.size());
}
