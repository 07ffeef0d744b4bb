#include "catalogue/CategoryIndex.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <system_error>
#include <thread>
#include <typeinfo>

#include "audio/AudioFile.h"
#include "audio/Mp3File.h"

void CCategoryNode::AddFile(CAudioFile* record, bool withChildren) {
  m_files.Add(record);
  if (!withChildren) return;
  const std::string& key = SecondLevelKey(*record);
  CCategoryNode* child = FindChild(key);
  if (!child) {
    m_children.push_back(MakeChild(key));
    child = m_children.back().get();
  }
  child->AddFile(record, false);
}

CCategoryNode* CCategoryNode::FindChild(const std::string& name) const {
  for (const auto& child : m_children) {
    if (child->m_strName == name) return child.get();
  }
  return nullptr;
}

const std::string& CArtistNode::SecondLevelKey(const CAudioFile& record) const {
  return record.m_strAlbum;
}
std::unique_ptr<CCategoryNode> CArtistNode::MakeChild(std::string name) const {
  return std::make_unique<CAlbumNode>(std::move(name));
}

const std::string& CGenreNode::SecondLevelKey(const CAudioFile& record) const {
  return record.m_strArtist;
}
std::unique_ptr<CCategoryNode> CGenreNode::MakeChild(std::string name) const {
  return std::make_unique<CArtistNode>(std::move(name));
}

const std::string& CAlbumNode::SecondLevelKey(const CAudioFile& record) const {
  return record.m_strArtist;
}
std::unique_ptr<CCategoryNode> CAlbumNode::MakeChild(std::string name) const {
  return std::make_unique<CArtistNode>(std::move(name));
}

namespace {

// Node ids by (parent id, name) in one open-addressing table: finding a node allocates nothing,
// and adding one allocates only when the table doubles. Top nodes have the parent kNoParent.
class CNodeTable {
public:
  static constexpr std::uint32_t kNoParent = ~0u;
  static constexpr std::uint32_t kAbsent = ~0u;

  explicit CNodeTable(const std::vector<CCategoryNode*>& nodes) : m_nodes(nodes) { m_slots.resize(1024); }

  static std::uint64_t Hash(std::uint32_t parent, std::string_view name) {
    std::uint64_t h = 14695981039346656037ull ^ parent;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h ^ (h >> 29);
  }

  std::uint32_t Find(std::uint32_t parent, std::string_view name, std::uint64_t hash) const {
    std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const CSlot& slot = m_slots[i];
      if (slot.m_nId == kAbsent) return kAbsent;
      if (slot.m_nHash == hash && slot.m_nParent == parent && m_nodes[slot.m_nId]->m_strName == name)
        return slot.m_nId;
    }
  }

  void Insert(std::uint32_t parent, std::uint64_t hash, std::uint32_t id) {
    if (2 * (m_nUsed + 1) > m_slots.size()) Grow();
    Put(CSlot{hash, parent, id});
    ++m_nUsed;
  }

private:
  struct CSlot {
    std::uint64_t m_nHash = 0;
    std::uint32_t m_nParent = 0;
    std::uint32_t m_nId = kAbsent;
  };

  void Put(const CSlot& entry) {
    std::size_t mask = m_slots.size() - 1;
    std::size_t i = entry.m_nHash & mask;
    while (m_slots[i].m_nId != kAbsent) i = (i + 1) & mask;
    m_slots[i] = entry;
  }

  void Grow() {
    std::vector<CSlot> old(m_slots.size() * 2);
    old.swap(m_slots);
    for (const CSlot& entry : old) {
      if (entry.m_nId != kAbsent) Put(entry);
    }
  }

  const std::vector<CCategoryNode*>& m_nodes;
  std::vector<CSlot> m_slots;
  std::size_t m_nUsed = 0;
};

// Places records in one organisation. Names are unique among the top nodes and among one node's
// children (the index never makes a second node of a name), so finding a name by hash gives the
// node a linear search for the first equal name would give. Records come in search order, which
// keeps an album's tracks together: the previous record's nodes are tried first.
//
// Placing is done in two passes: the first finds (or makes) every record's nodes and counts
// what each node will hold, the second appends the records to lists reserved to their final
// size, so that no list grows step by step.
template <typename TopNode>
class COrganisationBuilder {
public:
  explicit COrganisationBuilder(std::vector<std::unique_ptr<TopNode>>& tops)
      : m_tops(tops), m_table(m_nodes) {
    for (const auto& top : m_tops) {
      std::uint32_t id = NewId(top.get(), top->m_files.size());
      m_table.Insert(CNodeTable::kNoParent, CNodeTable::Hash(CNodeTable::kNoParent, top->m_strName), id);
      for (const auto& child : top->m_children) {
        std::uint32_t childId = NewId(child.get(), child->m_files.size());
        m_table.Insert(id, CNodeTable::Hash(id, child->m_strName), childId);
      }
    }
  }

  void Reserve(std::size_t records) { m_placed.reserve(records); }

  // Finds the top node named `key` and the child for the record's second-level key.
  void Place(const CAudioFile& record, const std::string& key) {
    std::uint32_t top = m_nLastTop;
    if (top == kNone || m_nodes[top]->m_strName != key) top = TopId(key);
    PlaceUnder(record, top);
  }

  // As Place, with the top node known (by its id from TopId).
  void PlaceUnder(const CAudioFile& record, std::uint32_t top) {
    if (top != m_nLastTop) {
      m_nLastTop = top;
      m_nLastChild = kNone;
    }
    ++m_counts[top];
    TopNode* topNode = static_cast<TopNode*>(m_nodes[top]);
    const std::string& childKey = topNode->SecondLevelKey(record);
    std::uint32_t child = m_nLastChild;
    if (child == kNone || m_nodes[child]->m_strName != childKey) {
      std::uint64_t hash = CNodeTable::Hash(top, childKey);
      child = m_table.Find(top, childKey, hash);
      if (child == CNodeTable::kAbsent) {
        topNode->m_children.push_back(topNode->MakeChild(childKey));
        child = NewId(topNode->m_children.back().get(), 0);
        m_table.Insert(top, hash, child);
      }
      m_nLastChild = child;
    }
    ++m_counts[child];
    m_placed.push_back({top, child});
  }

  // The id of the top node named `key`, made when missing.
  std::uint32_t TopId(const std::string& key) {
    std::uint64_t hash = CNodeTable::Hash(CNodeTable::kNoParent, key);
    std::uint32_t top = m_table.Find(CNodeTable::kNoParent, key, hash);
    if (top != CNodeTable::kAbsent) return top;
    m_tops.push_back(std::make_unique<TopNode>(key));
    top = NewId(m_tops.back().get(), 0);
    m_table.Insert(CNodeTable::kNoParent, hash, top);
    return top;
  }

  void Fill(const CMp3FileList& records) {
    for (std::size_t id = 0; id < m_nodes.size(); ++id) m_nodes[id]->m_files.Reserve(m_counts[id]);
    for (std::size_t i = 0; i < m_placed.size(); ++i) {
      m_nodes[m_placed[i].m_nTop]->m_files.Add(records[i]);
      m_nodes[m_placed[i].m_nChild]->m_files.Add(records[i]);
    }
  }

private:
  static constexpr std::uint32_t kNone = ~0u;
  struct CPlaced {
    std::uint32_t m_nTop;
    std::uint32_t m_nChild;
  };

  std::uint32_t NewId(CCategoryNode* node, std::size_t held) {
    m_nodes.push_back(node);
    m_counts.push_back(held);
    return static_cast<std::uint32_t>(m_nodes.size() - 1);
  }

  std::vector<std::unique_ptr<TopNode>>& m_tops;
  std::vector<CCategoryNode*> m_nodes;  // by id: every top and child node
  std::vector<std::size_t> m_counts;    // by id: records the node will hold
  std::vector<CPlaced> m_placed;        // by record
  CNodeTable m_table;
  std::uint32_t m_nLastTop = kNone;
  std::uint32_t m_nLastChild = kNone;
};

}  // namespace

namespace {

void BuildArtists(const CMp3FileList& records, std::vector<std::unique_ptr<CArtistNode>>& tops) {
  COrganisationBuilder<CArtistNode> builder(tops);
  builder.Reserve(records.size());
  for (CAudioFile* record : records) builder.Place(*record, record->m_strArtist);
  builder.Fill(records);
}

void BuildGenres(const CMp3FileList& records, std::vector<std::unique_ptr<CGenreNode>>& tops) {
  COrganisationBuilder<CGenreNode> builder(tops);
  builder.Reserve(records.size());
  // The genre name of an MPEG record depends on its genre index alone, so each index is named
  // once; other kinds are asked every time.
  constexpr std::uint32_t kUnknown = ~0u;
  std::uint32_t genreTop[256];
  std::fill(std::begin(genreTop), std::end(genreTop), kUnknown);
  for (CAudioFile* record : records) {
    if (typeid(*record) == typeid(CMp3File)) {
      std::uint32_t& top = genreTop[record->m_nGenre];
      if (top == kUnknown) top = builder.TopId(record->GetGenreName());
      builder.PlaceUnder(*record, top);
    } else {
      builder.Place(*record, record->GetGenreName());
    }
  }
  builder.Fill(records);
}

void BuildAlbums(const CMp3FileList& records, std::vector<std::unique_ptr<CAlbumNode>>& tops) {
  COrganisationBuilder<CAlbumNode> builder(tops);
  builder.Reserve(records.size());
  for (CAudioFile* record : records) builder.Place(*record, record->m_strAlbum);
  builder.Fill(records);
}

// Below this many records the three organisations are built one after the other.
constexpr std::size_t kThreadedBuildMinimum = 20000;

}  // namespace

void CCategoryIndex::Build(const CMp3FileList& records) {
  // The organisations share nothing but the records, which they only read: each may be built on
  // a thread of its own, with the same result.
  std::vector<std::thread> threads;
  if (records.size() >= kThreadedBuildMinimum) {
    try {
      threads.emplace_back([&] { BuildGenres(records, m_genres); });
      threads.emplace_back([&] { BuildAlbums(records, m_albums); });
    } catch (const std::system_error&) {
    }
  }
  BuildArtists(records, m_artists);
  if (threads.size() < 1) BuildGenres(records, m_genres);
  if (threads.size() < 2) BuildAlbums(records, m_albums);
  for (std::thread& thread : threads) thread.join();
}

void CCategoryIndex::Clear() {
  m_artists.clear();
  m_genres.clear();
  m_albums.clear();
}
