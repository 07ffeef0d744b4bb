#include "catalogue/CategoryIndex.h"

#include <functional>
#include <string_view>
#include <unordered_map>

#include "audio/AudioFile.h"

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

struct CChildKey {
  const CCategoryNode* m_pParent;
  std::string_view m_name;
  bool operator==(const CChildKey&) const = default;
};

struct CChildKeyHash {
  std::size_t operator()(const CChildKey& key) const noexcept {
    return std::hash<std::string_view>()(key.m_name) ^ (std::hash<const void*>()(key.m_pParent) * 31);
  }
};

// Adds records to one organisation. Names are unique among the top nodes and among one node's
// children (the index never makes a second node of a name), so finding a name by hash gives the
// node a linear search for the first equal name would give. Records come in search order, which
// keeps an album's tracks together: the previous record's nodes are tried first.
template <typename TopNode>
class COrganisationBuilder {
public:
  explicit COrganisationBuilder(std::vector<std::unique_ptr<TopNode>>& tops) : m_tops(tops) {
    for (const auto& top : m_tops) {
      m_topByName.emplace(top->m_strName, top.get());
      for (const auto& child : top->m_children)
        m_childByName.emplace(CChildKey{top.get(), child->m_strName}, child.get());
    }
  }

  void Add(CAudioFile* record, const std::string& key) {
    TopNode* top = m_pLastTop;
    if (!top || top->m_strName != key) {
      auto it = m_topByName.find(key);
      if (it != m_topByName.end()) {
        top = it->second;
      } else {
        m_tops.push_back(std::make_unique<TopNode>(key));
        top = m_tops.back().get();
        m_topByName.emplace(top->m_strName, top);
      }
      m_pLastTop = top;
      m_pLastChild = nullptr;
    }
    top->m_files.Add(record);

    const std::string& childKey = top->SecondLevelKey(*record);
    CCategoryNode* child = m_pLastChild;
    if (!child || child->m_strName != childKey) {
      auto it = m_childByName.find(CChildKey{top, childKey});
      if (it != m_childByName.end()) {
        child = it->second;
      } else {
        top->m_children.push_back(top->MakeChild(childKey));
        child = top->m_children.back().get();
        m_childByName.emplace(CChildKey{top, child->m_strName}, child);
      }
      m_pLastChild = child;
    }
    child->m_files.Add(record);
  }

private:
  std::vector<std::unique_ptr<TopNode>>& m_tops;
  std::unordered_map<std::string_view, TopNode*> m_topByName;
  std::unordered_map<CChildKey, CCategoryNode*, CChildKeyHash> m_childByName;
  TopNode* m_pLastTop = nullptr;
  CCategoryNode* m_pLastChild = nullptr;
};

}  // namespace

void CCategoryIndex::Build(const CMp3FileList& records) {
  COrganisationBuilder<CArtistNode> artists(m_artists);
  COrganisationBuilder<CGenreNode> genres(m_genres);
  COrganisationBuilder<CAlbumNode> albums(m_albums);
  std::string genre;
  for (CAudioFile* record : records) {
    artists.Add(record, record->m_strArtist);
    genre = record->GetGenreName();
    genres.Add(record, genre);
    albums.Add(record, record->m_strAlbum);
  }
}

void CCategoryIndex::Clear() {
  m_artists.clear();
  m_genres.clear();
  m_albums.clear();
}
