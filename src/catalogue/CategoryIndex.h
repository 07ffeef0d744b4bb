#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/Mp3FileList.h"

class CAudioFile;

// A node of the category index: a key text and the records under it, in the order they were
// added. It does not own the records. A top node has children in order of first appearance; a
// child node never has children of its own. Keys compare byte by byte, case-sensitively.
class CCategoryNode {
public:
  explicit CCategoryNode(std::string name) : m_strName(std::move(name)) {}
  virtual ~CCategoryNode() = default;
  CCategoryNode(const CCategoryNode&) = delete;
  CCategoryNode& operator=(const CCategoryNode&) = delete;

  // A new child node of the kind this top node holds (album nodes under an artist, artist
  // nodes under a genre or an album).
  virtual std::unique_ptr<CCategoryNode> MakeChild(std::string name) const = 0;

  std::string m_strName;
  CMp3FileList m_files;
  std::vector<std::unique_ptr<CCategoryNode>> m_children;
};

// Top node of Artist / Album (children: albums); child node of the other two organisations.
class CArtistNode final : public CCategoryNode {
public:
  using CCategoryNode::CCategoryNode;
  std::unique_ptr<CCategoryNode> MakeChild(std::string name) const override;
};

// Top node of Genre / Artist (children: artists).
class CGenreNode final : public CCategoryNode {
public:
  using CCategoryNode::CCategoryNode;
  std::unique_ptr<CCategoryNode> MakeChild(std::string name) const override;
};

// Top node of Album / Artist (children: artists); child node of Artist / Album.
class CAlbumNode final : public CCategoryNode {
public:
  using CCategoryNode::CCategoryNode;
  std::unique_ptr<CCategoryNode> MakeChild(std::string name) const override;
};

class CWorkerPool;

// The three organisations of the catalogue, each an array of top nodes in order of first
// appearance. Nothing is sorted here: the tree pane sorts what it shows.
class CCategoryIndex {
public:
  CCategoryIndex();
  ~CCategoryIndex();
  CCategoryIndex(CCategoryIndex&&) noexcept;
  CCategoryIndex& operator=(CCategoryIndex&&) noexcept;

  // Adds every record of `records`, in list order, to the three organisations, under the keys
  // artist / album, genre name / artist and album / artist. Nodes are found by hashing; the
  // result is that of a linear search for the first node of equal name.
  void Build(const CMp3FileList& records);
  // Deletes every node; the records are not touched.
  void Clear();
  bool IsEmpty() const { return m_artists.empty() && m_genres.empty() && m_albums.empty(); }

  std::vector<std::unique_ptr<CArtistNode>> m_artists;
  std::vector<std::unique_ptr<CGenreNode>> m_genres;
  std::vector<std::unique_ptr<CAlbumNode>> m_albums;

private:
  // The threads of large builds, started by the first and kept for the next: a catalogue is
  // indexed again after every tag edit.
  std::unique_ptr<CWorkerPool> m_pWorkers;
};
