#include "catalogue/CategoryIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <type_traits>
#include <unordered_map>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "audio/WmaFile.h"
#include "support/RecordStrings.h"

namespace {

class CRecords {
public:
  CAudioFile* Add(std::string artist, std::string album, std::uint8_t genre = 148) {
    auto record = std::make_unique<CMp3File>(m_options);
    record->m_strArtist = std::move(artist);
    record->m_strAlbum = std::move(album);
    record->m_nGenre = genre;
    m_list.Add(record.get());
    m_owned.push_back(std::move(record));
    return m_list[m_list.size() - 1];
  }
  CAudioFile* AddUntagged() {
    m_owned.push_back(std::make_unique<CMp3File>(m_options));
    m_list.Add(m_owned.back().get());
    return m_owned.back().get();
  }
  CAudioFile* AddWma(std::string genre) {
    auto record = std::make_unique<CWmaFile>(m_options);
    record->m_strGenre = std::move(genre);
    m_list.Add(record.get());
    m_owned.push_back(std::move(record));
    return m_owned.back().get();
  }
  const CMp3FileList& List() const { return m_list; }

private:
  CStringTable m_strings = test_support::RecordStrings();
  CAudioOptions m_options{m_strings};
  CAudioFileList m_owned;
  CMp3FileList m_list;
};

template <typename Node>
std::vector<std::string> Names(const std::vector<std::unique_ptr<Node>>& nodes) {
  std::vector<std::string> names;
  for (const auto& n : nodes) names.push_back(n->m_strName);
  return names;
}

// The tree as text: "top[child:count,...]:count" per top node.
template <typename Node>
std::string Shape(const std::vector<std::unique_ptr<Node>>& tops) {
  std::string text;
  for (const auto& top : tops) {
    text += top->m_strName + "[";
    for (const auto& child : top->m_children)
      text += child->m_strName + ":" + std::to_string(child->m_files.size()) + ",";
    text += "]:" + std::to_string(top->m_files.size()) + " ";
  }
  return text;
}

// The oracle of the hashed build: what a linear search for the first node of equal name gives.
// `top` takes `record`, and so does its first child named by the record's second-level key (the
// album under an artist, the artist under a genre or an album), made when there is none.
template <typename Node>
void AddLinearly(Node& top, CAudioFile* record) {
  top.m_files.Add(record);
  const std::string& key = std::is_same_v<Node, CArtistNode> ? record->m_strAlbum : record->m_strArtist;
  auto it = std::find_if(top.m_children.begin(), top.m_children.end(),
                         [&](const auto& child) { return child->m_strName == key; });
  CCategoryNode* child =
      it != top.m_children.end() ? it->get() : top.m_children.emplace_back(top.MakeChild(key)).get();
  child->m_files.Add(record);
}

// Adds `records` to `index` after a linear search of the top nodes.
void BuildLinearly(CCategoryIndex& index, const CMp3FileList& records) {
  for (CAudioFile* record : records) {
    auto add = [&](auto& tops, const std::string& key) {
      using Node = typename std::decay_t<decltype(tops)>::value_type::element_type;
      auto it = std::find_if(tops.begin(), tops.end(), [&](const auto& n) { return n->m_strName == key; });
      Node* node = it == tops.end() ? tops.emplace_back(std::make_unique<Node>(key)).get() : it->get();
      AddLinearly(*node, record);
    };
    add(index.m_artists, record->m_strArtist);
    add(index.m_genres, record->GetGenreName());
    add(index.m_albums, record->m_strAlbum);
  }
}

}  // namespace

TEST(CategoryIndex, GroupsByExactKeysInOrderOfFirstAppearance) {
  CRecords r;
  CAudioFile* gold = r.Add("Abba", "Gold", 13);
  CAudioFile* arrival = r.Add("Abba", "Arrival", 13);
  CAudioFile* abbaGold = r.Add("ABBA", "Gold", 13);
  r.Add(" Abba", "Gold");
  CCategoryIndex index;
  index.Build(r.List());
  EXPECT_EQ(Shape(index.m_artists), "Abba[Gold:1,Arrival:1,]:2 ABBA[Gold:1,]:1  Abba[Gold:1,]:1 ");
  EXPECT_EQ(Shape(index.m_albums), "Gold[Abba:1,ABBA:1, Abba:1,]:3 Arrival[Abba:1,]:1 ");
  EXPECT_EQ(Names(index.m_genres), (std::vector<std::string>{"Pop", "<Undefined>"}));
  EXPECT_EQ(Shape(index.m_genres), "Pop[Abba:2,ABBA:1,]:3 <Undefined>[ Abba:1,]:1 ");
  const CCategoryNode& abba = *index.m_artists[0];
  EXPECT_EQ(abba.m_files[0], gold);
  EXPECT_EQ(abba.m_files[1], arrival);
  EXPECT_EQ(index.m_albums[0]->m_children[1]->m_files[0], abbaGold);
  EXPECT_NE(dynamic_cast<CAlbumNode*>(abba.m_children[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<CArtistNode*>(index.m_genres[0]->m_children[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<CArtistNode*>(index.m_albums[0]->m_children[0].get()), nullptr);
}

TEST(CategoryIndex, PutsRecordsWithoutTagOrGenreUnderUndefined) {
  CRecords r;
  r.AddUntagged();
  r.AddWma("");
  r.AddWma("Chillout");
  CCategoryIndex index;
  index.Build(r.List());
  EXPECT_EQ(Shape(index.m_artists), "<Undefined>[<Undefined>:3,]:3 ");
  EXPECT_EQ(Shape(index.m_genres), "<Undefined>[<Undefined>:2,]:2 Chillout[<Undefined>:1,]:1 ");
  EXPECT_EQ(Shape(index.m_albums), "<Undefined>[<Undefined>:3,]:3 ");
  index.Clear();
  EXPECT_TRUE(index.IsEmpty());
  index.Build(CMp3FileList());
  EXPECT_TRUE(index.IsEmpty());
}

TEST(CategoryIndex, HashedBuildEqualsTheLinearSearchOfTheNodes) {
  CRecords r;
  std::mt19937 random(5);
  for (int i = 0; i < 25000; ++i) {  // enough for the organisations to be built on threads
    r.Add("artist" + std::to_string(random() % 40), "album" + std::to_string(random() % 25),
          static_cast<std::uint8_t>(random() % 160));
  }
  CCategoryIndex hashed;
  hashed.Build(r.List());
  // The linear search.
  CCategoryIndex linear;
  BuildLinearly(linear, r.List());
  EXPECT_EQ(Shape(hashed.m_artists), Shape(linear.m_artists));
  EXPECT_EQ(Shape(hashed.m_genres), Shape(linear.m_genres));
  EXPECT_EQ(Shape(hashed.m_albums), Shape(linear.m_albums));
  for (std::size_t i = 0; i < hashed.m_artists.size(); ++i) {
    for (std::size_t j = 0; j < hashed.m_artists[i]->m_children.size(); ++j) {
      const auto& a = hashed.m_artists[i]->m_children[j]->m_files;
      const auto& b = linear.m_artists[i]->m_children[j]->m_files;
      ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    }
  }
  // Building again adds every record once more to the same nodes.
  hashed.Build(r.List());
  EXPECT_EQ(hashed.m_artists.size(), linear.m_artists.size());
  EXPECT_EQ(hashed.m_artists[0]->m_files.size(), 2 * linear.m_artists[0]->m_files.size());
}

namespace {

// Every node's name, kind and records, in order.
template <typename Node>
std::string Dump(const std::vector<std::unique_ptr<Node>>& tops, const CMp3FileList& records) {
  std::unordered_map<const CAudioFile*, std::size_t> place;
  for (std::size_t i = 0; i < records.size(); ++i) place.emplace(records[i], i);
  auto files = [&](const CCategoryNode& node) {
    std::string text;
    for (CAudioFile* record : node.m_files) text += std::to_string(place.at(record)) + ",";
    return text;
  };
  std::string text;
  for (const auto& top : tops) {
    text += top->m_strName + "(" + files(*top) + ")[";
    for (const auto& child : top->m_children)
      text += child->m_strName + (dynamic_cast<CAlbumNode*>(child.get()) ? "/album" : "/artist") + "(" +
              files(*child) + ")";
    text += "]\n";
  }
  return text;
}

}  // namespace

TEST(CategoryIndex, ThreadedBuildOfMixedKindsOverExistingNodesEqualsTheLinearSearch) {
  CRecords r;
  std::mt19937 random(11);
  const char* wmaGenres[] = {"Pop", "Rock", "", "Chillout", "pop", "<Undefined>"};
  for (int i = 0; i < 30000; ++i) {
    // Runs of one artist and album, as a search gives them, with strays between.
    const int run = i / 23;
    std::string artist = "artist " + std::to_string(random() % 9 == 0 ? random() % 700 : run % 700);
    std::string album = "album " + std::to_string(random() % 11 == 0 ? random() % 90 : run % 90);
    if (random() % 7 == 0) {
      CAudioFile* wma = r.AddWma(wmaGenres[random() % 6]);
      wma->m_strArtist = std::move(artist);
      wma->m_strAlbum = std::move(album);
    } else {
      r.Add(std::move(artist), std::move(album), static_cast<std::uint8_t>(random() % 160));
    }
  }
  CMp3FileList first;
  for (std::size_t i = 0; i < 500; ++i) first.Add(r.List()[i * 37]);

  CCategoryIndex hashed, linear;
  hashed.Build(first);
  hashed.Build(r.List());
  BuildLinearly(linear, first);
  BuildLinearly(linear, r.List());
  EXPECT_EQ(Dump(hashed.m_artists, r.List()), Dump(linear.m_artists, r.List()));
  EXPECT_EQ(Dump(hashed.m_genres, r.List()), Dump(linear.m_genres, r.List()));
  EXPECT_EQ(Dump(hashed.m_albums, r.List()), Dump(linear.m_albums, r.List()));
  EXPECT_GT(hashed.m_genres.size(), 100u);
}

TEST(Mp3FileList, MovesSwapsAndRemovesByIdentity) {
  CRecords r;
  CAudioFile* a = r.Add("a", "x");
  CAudioFile* b = r.Add("b", "x");
  CAudioFile* c = r.Add("c", "x");
  CMp3FileList list = r.List();
  EXPECT_FALSE(list.MoveUp(a));
  EXPECT_FALSE(list.MoveDown(c));
  EXPECT_TRUE(list.MoveDown(a));
  EXPECT_EQ(list[1], a);
  EXPECT_TRUE(list.MoveUp(c));
  EXPECT_EQ(list[1], c);
  list.Swap(0, 2);
  list.Swap(0, 7);
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[2], b);
  EXPECT_TRUE(list.Remove(c));
  EXPECT_FALSE(list.Remove(c));
  EXPECT_FALSE(list.MoveUp(c));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.IndexOf(b), 1);
}
