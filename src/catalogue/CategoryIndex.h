#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "catalogue/Mp3FileList.h"

class CAudioFile;
class CWorkerPool;

// What a node's key is: the top nodes of Artist / Album are artists with album children, those of
// Genre / Artist genres with artist children, those of Album / Artist albums with artist children.
enum class CategoryKind : std::uint8_t { Artist = 0, Genre = 1, Album = 2 };

// A node of the category index: a key text and the records under it, in the order they were
// added. It does not own the records. Keys compare byte by byte, case-sensitively. A node lives in
// its index's storage: it stays where it is until the index is built again or cleared.
class CCategoryNode {
public:
  std::string_view Name() const { return {m_pName, m_nNameSize}; }
  std::span<CAudioFile* const> Files() const { return {m_pFiles, m_nFiles}; }
  CategoryKind Kind() const { return static_cast<CategoryKind>(m_nKind); }

  // Plain data, filled by the index's build. Most nodes hold one record, so a node is kept small:
  // its name is text the index holds, its records a part of one array of its organisation. A
  // tag's text is far below the 1 GiB the size can say.
  const char* m_pName = nullptr;
  CAudioFile* const* m_pFiles = nullptr;
  std::uint32_t m_nNameSize : 30 = 0;
  std::uint32_t m_nKind : 2 = 0;
  std::uint32_t m_nFiles = 0;
};

// A top node: its children in order of first appearance, each under one key of the other kind;
// a child never has children of its own.
class CCategoryTop : public CCategoryNode {
public:
  std::span<const CCategoryNode> Children() const { return {m_pChildren, m_nChildren}; }

  const CCategoryNode* m_pChildren = nullptr;
  std::uint32_t m_nChildren = 0;
};

// The three organisations of the catalogue, each an array of top nodes in order of first
// appearance. Nothing is sorted here: the tree pane sorts what it shows.
class CCategoryIndex {
public:
  // The nodes of one organisation and the records they list, each block allocated once a build.
  struct COrganisationNodes {
    std::unique_ptr<CCategoryTop[]> m_tops;
    std::size_t m_nTops = 0;
    std::unique_ptr<CCategoryNode[]> m_children;
    std::size_t m_nChildren = 0;
    std::unique_ptr<CAudioFile*[]> m_files;
  };
  // Everything the nodes are made of: the three organisations, and the key texts they name.
  struct CNodes {
    COrganisationNodes m_organisations[3];
    std::vector<std::unique_ptr<char[]>> m_names;
  };

  CCategoryIndex();
  ~CCategoryIndex();
  CCategoryIndex(CCategoryIndex&&) noexcept;
  CCategoryIndex& operator=(CCategoryIndex&&) noexcept;

  // Adds every record of `records`, in list order, to the three organisations, under the keys
  // artist / album, genre name / artist and album / artist. Nodes are found by hashing; the
  // result is that of a linear search for the first node of equal name. Nodes already there keep
  // their place, names and records (the new records follow theirs), but move in memory. A large
  // catalogue's build is spread over `workers` (may be null: on the calling thread alone).
  void Build(const CMp3FileList& records, CWorkerPool* workers = nullptr);
  // Deletes every node; the records are not touched.
  void Clear();
  bool IsEmpty() const { return Artists().empty() && Genres().empty() && Albums().empty(); }
  // Hands over the nodes, leaving the index empty.
  CNodes TakeNodes();

  std::span<const CCategoryTop> Artists() const { return Tops(0); }
  std::span<const CCategoryTop> Genres() const { return Tops(1); }
  std::span<const CCategoryTop> Albums() const { return Tops(2); }

private:
  std::span<const CCategoryTop> Tops(int organisation) const {
    const COrganisationNodes& nodes = m_nodes.m_organisations[organisation];
    return {nodes.m_tops.get(), nodes.m_nTops};
  }

  CNodes m_nodes;
};
