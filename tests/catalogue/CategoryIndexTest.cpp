/*
 * Checks how CCategoryIndex groups records under artist, genre and album nodes with a second level
 * of children, and how CMp3FileList reorders and removes its entries. The tests fill a CRecords,
 * which owns the records, and hand its list to Build. The resulting tree is compared either with
 * text and pointers written out in the test or, for large random input, with a CLinearIndex built
 * from the same list by plain search. Small overloads give both kinds of node one interface, so
 * the same templates print either tree. Nodes refer to records by pointer, so their files may be
 * followed only while the CRecords lives.
 */
#include "catalogue/CategoryIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string_view>
#include <unordered_map>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "audio/WmaFile.h"
#include "platform/WorkerPool.h"
#include "support/RecordStrings.h"

namespace {

// Owns the records of one test and lists them in the order they were added. The list holds plain
// pointers into m_owned, so neither it nor an index built from it may have its records read after
// this object is gone.
class CRecords {
public:
  // The default genre 148 has no name here: such a record lands under "<Undefined>", as the first
  // test shows.
  CAudioFile* Add(std::string artist, std::string album, std::uint8_t genre = 148) {
    auto record = std::make_unique<CMp3File>(m_options);
    record->m_strArtist = std::move(artist);
    record->m_strAlbum = std::move(album);
    record->m_nGenre = genre;
    m_list.Add(record.get());
    m_owned.push_back(std::move(record));
    // The local pointer was moved from on the line above, so the address is taken back from the
    // list.
    return m_list[m_list.size() - 1];
  }
  // The record stays as its constructor leaves it, with nothing loaded and no text set.
  CAudioFile* AddUntagged() {
    m_owned.push_back(std::make_unique<CMp3File>(m_options));
    m_list.Add(m_owned.back().get());
    return m_owned.back().get();
  }
  // A WMA record takes its genre as free text instead of a number, so it can bring names that no
  // number gives, or an empty one.
  CAudioFile* AddWma(std::string genre) {
    auto record = std::make_unique<CWmaFile>(m_options);
    record->m_strGenre = std::move(genre);
    m_list.Add(record.get());
    m_owned.push_back(std::move(record));
    return m_owned.back().get();
  }
  const CMp3FileList& List() const { return m_list; }

private:
  // The order of these members matters: the options are built from the string table and the
  // records from the options, and destruction runs the other way, so the records go first.
  CStringTable m_strings = test_support::RecordStrings();
  CAudioOptions m_options{m_strings};
  CAudioFileList m_owned;
  CMp3FileList m_list;
};

// The oracle's tree: what the index holds, in nodes of their own.
struct CLinearNode {
  std::string m_strName;
  CategoryKind m_eKind;
  std::vector<CAudioFile*> m_files;
  std::vector<CLinearNode> m_children;
};

// Filled by BuildLinearly. Top nodes and children stand in order of first appearance, the order
// expected of the index.
struct CLinearIndex {
  std::vector<CLinearNode> m_artists, m_genres, m_albums;
};

// These overloads let Names, Shape and Dump run unchanged on the index and on the oracle.
std::string_view NameOf(const CCategoryNode& node) {
  return node.Name();
}
std::string_view NameOf(const CLinearNode& node) {
  return node.m_strName;
}
std::span<CAudioFile* const> FilesOf(const CCategoryNode& node) {
  return node.Files();
}
std::span<CAudioFile* const> FilesOf(const CLinearNode& node) {
  return node.m_files;
}
CategoryKind KindOf(const CCategoryNode& node) {
  return node.Kind();
}
CategoryKind KindOf(const CLinearNode& node) {
  return node.m_eKind;
}
// Takes a CCategoryTop, not a CCategoryNode: in the index only top nodes have children.
std::span<const CCategoryNode> ChildrenOf(const CCategoryTop& node) {
  return node.Children();
}
std::span<const CLinearNode> ChildrenOf(const CLinearNode& node) {
  return node.m_children;
}

template <typename Tops>
std::vector<std::string> Names(const Tops& nodes) {
  std::vector<std::string> names;
  for (const auto& n : nodes) names.emplace_back(NameOf(n));
  return names;
}

// The tree as text: "top[child:count,...]:count" per top node.
template <typename Tops>
std::string Shape(const Tops& tops) {
  // Gives counts, not identities: two trees with the same names but swapped records of equal
  // number print alike. An artist Abba with one record in Gold and one in Arrival gives
  // "Abba[Gold:1,Arrival:1,]:2 ", trailing comma and space included.
  std::string text;
  for (const auto& top : tops) {
    text += std::string(NameOf(top)) + "[";
    for (const auto& child : ChildrenOf(top))
      text += std::string(NameOf(child)) + ":" + std::to_string(FilesOf(child).size()) + ",";
    text += "]:" + std::to_string(FilesOf(top).size()) + " ";
  }
  return text;
}

// The oracle of the hashed build: what a linear search for the first node of equal name gives.
// `top` takes `record`, and so does its first child named by the record's second-level key (the
// album under an artist, the artist under a genre or an album), made when there is none.
void AddLinearly(CLinearNode& top, CAudioFile* record) {
  top.m_files.push_back(record);
  const bool albums = top.m_eKind == CategoryKind::Artist;
  const std::string key = albums ? std::string(record->m_strAlbum) : std::string(record->m_strArtist);
  auto it = std::find_if(top.m_children.begin(), top.m_children.end(),
                         [&](const CLinearNode& child) { return child.m_strName == key; });
  // The reference points into m_children and holds only until that vector grows again, so it is
  // used at once.
  CLinearNode& child = it != top.m_children.end()
                           ? *it
                           : top.m_children.emplace_back(CLinearNode{
                                 key, albums ? CategoryKind::Album : CategoryKind::Artist, {}, {}});
  child.m_files.push_back(record);
}

// Adds `records` to `index` after a linear search of the top nodes.
void BuildLinearly(CLinearIndex& index, const CMp3FileList& records) {
  // One record goes into three trees, once in each. Nodes already in `index` are searched too, so
  // a second call extends them as a second Build does.
  for (CAudioFile* record : records) {
    auto add = [&](std::vector<CLinearNode>& tops, const std::string& key, CategoryKind kind) {
      auto it =
          std::find_if(tops.begin(), tops.end(), [&](const CLinearNode& n) { return n.m_strName == key; });
      AddLinearly(it == tops.end() ? tops.emplace_back(CLinearNode{key, kind, {}, {}}) : *it, record);
    };
    add(index.m_artists, record->m_strArtist, CategoryKind::Artist);
    add(index.m_genres, record->GetGenreName(), CategoryKind::Genre);
    add(index.m_albums, record->m_strAlbum, CategoryKind::Album);
  }
}

}  // namespace

TEST(CategoryIndex, GroupsByExactKeysInOrderOfFirstAppearance) {
  CRecords r;
  CAudioFile* gold = r.Add("Abba", "Gold", 13);
  CAudioFile* arrival = r.Add("Abba", "Arrival", 13);
  CAudioFile* abbaGold = r.Add("ABBA", "Gold", 13);
  // The leading space makes this a third artist, next to Abba and ABBA. It also explains the
  // double space in the expected text: one ends the previous node, one belongs to the name.
  r.Add(" Abba", "Gold");
  CCategoryIndex index;
  index.Build(r.List());
  EXPECT_EQ(Shape(index.Artists()), "Abba[Gold:1,Arrival:1,]:2 ABBA[Gold:1,]:1  Abba[Gold:1,]:1 ");
  EXPECT_EQ(Shape(index.Albums()), "Gold[Abba:1,ABBA:1, Abba:1,]:3 Arrival[Abba:1,]:1 ");
  EXPECT_EQ(Names(index.Genres()), (std::vector<std::string>{"Pop", "<Undefined>"}));
  EXPECT_EQ(Shape(index.Genres()), "Pop[Abba:2,ABBA:1,]:3 <Undefined>[ Abba:1,]:1 ");
  const CCategoryTop& abba = index.Artists()[0];
  EXPECT_EQ(abba.Files()[0], gold);
  EXPECT_EQ(abba.Files()[1], arrival);
  // Gold is the first album and ABBA its second artist, since children too stand in order of first
  // appearance.
  EXPECT_EQ(index.Albums()[0].Children()[1].Files()[0], abbaGold);
  EXPECT_EQ(abba.Kind(), CategoryKind::Artist);
  EXPECT_EQ(abba.Children()[0].Kind(), CategoryKind::Album);
  EXPECT_EQ(index.Genres()[0].Kind(), CategoryKind::Genre);
  EXPECT_EQ(index.Genres()[0].Children()[0].Kind(), CategoryKind::Artist);
  EXPECT_EQ(index.Albums()[0].Kind(), CategoryKind::Album);
  EXPECT_EQ(index.Albums()[0].Children()[0].Kind(), CategoryKind::Artist);
}

TEST(CategoryIndex, PutsRecordsWithoutTagOrGenreUnderUndefined) {
  CRecords r;
  r.AddUntagged();
  r.AddWma("");
  r.AddWma("Chillout");
  CCategoryIndex index;
  index.Build(r.List());
  // Artist and album are unset in all three records, hence 3. By genre the untagged record and the
  // WMA with empty text share "<Undefined>", hence 2, while Chillout stands alone.
  EXPECT_EQ(Shape(index.Artists()), "<Undefined>[<Undefined>:3,]:3 ");
  EXPECT_EQ(Shape(index.Genres()), "<Undefined>[<Undefined>:2,]:2 Chillout[<Undefined>:1,]:1 ");
  EXPECT_EQ(Shape(index.Albums()), "<Undefined>[<Undefined>:3,]:3 ");
  index.Clear();
  EXPECT_TRUE(index.IsEmpty());
  index.Build(CMp3FileList());
  EXPECT_TRUE(index.IsEmpty());
}

TEST(CategoryIndex, HashedBuildEqualsTheLinearSearchOfTheNodes) {
  CRecords r;
  // A fixed seed repeats the same numbers on each run, so a failure can be reproduced.
  std::mt19937 random(5);
  for (int i = 0; i < 25000; ++i) {  // enough for the organisations to be built on threads
    r.Add("artist" + std::to_string(random() % 40), "album" + std::to_string(random() % 25),
          static_cast<std::uint8_t>(random() % 160));
  }
  CCategoryIndex hashed;
  hashed.Build(r.List());
  // The linear search.
  CLinearIndex linear;
  BuildLinearly(linear, r.List());
  EXPECT_EQ(Shape(hashed.Artists()), Shape(linear.m_artists));
  EXPECT_EQ(Shape(hashed.Genres()), Shape(linear.m_genres));
  EXPECT_EQ(Shape(hashed.Albums()), Shape(linear.m_albums));
  // Shape compared only the counts, so the records under each artist's albums are compared here
  // one by one, order included.
  for (std::size_t i = 0; i < hashed.Artists().size(); ++i) {
    for (std::size_t j = 0; j < hashed.Artists()[i].Children().size(); ++j) {
      const auto a = hashed.Artists()[i].Children()[j].Files();
      const auto& b = linear.m_artists[i].m_children[j].m_files;
      ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    }
  }
  // Building again adds every record once more to the same nodes.
  hashed.Build(r.List());
  EXPECT_EQ(hashed.Artists().size(), linear.m_artists.size());
  // The node count is unchanged while the records double: an artist with 600 records now lists
  // 1200.
  EXPECT_EQ(hashed.Artists()[0].Files().size(), 2 * linear.m_artists[0].m_files.size());
}

namespace {

// Every node's name, kind and records, in order.
template <typename Tops>
std::string Dump(const Tops& tops, const CMp3FileList& records) {
  // Records print as their positions in `records`, which must therefore hold every record in the
  // tree; at() throws for one that is missing.
  std::unordered_map<const CAudioFile*, std::size_t> place;
  for (std::size_t i = 0; i < records.size(); ++i) place.emplace(records[i], i);
  auto files = [&](const auto& node) {
    std::string text;
    for (CAudioFile* record : FilesOf(node)) text += std::to_string(place.at(record)) + ",";
    return text;
  };
  // For artist A with records 0 and 3 in album x and 2 in album y, a line reads
  // "A(0,2,3,)[x/album(0,3,)y/album(2,)]".
  std::string text;
  for (const auto& top : tops) {
    text += std::string(NameOf(top)) + "(" + files(top) + ")[";
    for (const auto& child : ChildrenOf(top))
      text += std::string(NameOf(child)) + (KindOf(child) == CategoryKind::Album ? "/album" : "/artist") +
              "(" + files(child) + ")";
    text += "]\n";
  }
  return text;
}

}  // namespace

TEST(CategoryIndex, ThreadedBuildOfMixedKindsOverExistingNodesOrNoneEqualsTheLinearSearch) {
  CRecords r;
  std::mt19937 random(11);
  // "Pop" and "pop" must stay apart, as keys are exact, while the empty text must join the name
  // "<Undefined>" spelt out at the end.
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
  // Every 37th record, up to place 18463. They are in the full list as well, so in the first pass
  // they end up twice in their nodes, and the nodes they made keep the front places.
  for (std::size_t i = 0; i < 500; ++i) first.Add(r.List()[i * 37]);

  // Over nodes already there, and into an empty index: most artists then lie in one of the
  // runs the build numbers apart, some across two, and the strays in many.
  CWorkerPool workers(4);
  for (const bool overExisting : {true, false}) {
    SCOPED_TRACE(overExisting ? "over existing nodes" : "into an empty index");
    CCategoryIndex hashed;
    CLinearIndex linear;
    if (overExisting) {
      hashed.Build(first, &workers);
      BuildLinearly(linear, first);
    }
    hashed.Build(r.List(), &workers);
    BuildLinearly(linear, r.List());
    EXPECT_EQ(Dump(hashed.Artists(), r.List()), Dump(linear.m_artists, r.List()));
    EXPECT_EQ(Dump(hashed.Genres(), r.List()), Dump(linear.m_genres, r.List()));
    EXPECT_EQ(Dump(hashed.Albums(), r.List()), Dump(linear.m_albums, r.List()));
    // Makes sure the data really spreads over many genres, so that the equal dumps say something.
    EXPECT_GT(hashed.Genres().size(), 100u);
  }
}

TEST(CategoryIndex, ChildrenKeepTheirOwnRecordsWhenTheirTopNodesRecordsInterleave) {
  // Artist A's records go album x, y, x: its children's records are not parts of its own. Artist
  // B's come album after album.
  CRecords r;
  CAudioFile* ax1 = r.Add("A", "x", 13);
  CAudioFile* by = r.Add("B", "y", 13);
  CAudioFile* ay = r.Add("A", "y", 13);
  CAudioFile* ax2 = r.Add("A", "x", 13);
  // Genre 17 keeps this record out of the first genre node, which then holds the other four.
  CAudioFile* bz = r.Add("B", "z", 17);
  CCategoryIndex index;
  index.Build(r.List());
  using Files = std::vector<CAudioFile*>;
  // Copies the pointers into a vector because spans have no equality operator.
  auto files = [](const CCategoryNode& node) { return Files(node.Files().begin(), node.Files().end()); };
  const CCategoryTop& a = index.Artists()[0];
  EXPECT_EQ(files(a), (Files{ax1, ay, ax2}));
  EXPECT_EQ(files(a.Children()[0]), (Files{ax1, ax2}));
  EXPECT_EQ(files(a.Children()[1]), (Files{ay}));
  const CCategoryTop& b = index.Artists()[1];
  EXPECT_EQ(files(b), (Files{by, bz}));
  EXPECT_EQ(files(b.Children()[0]), (Files{by}));
  EXPECT_EQ(files(b.Children()[1]), (Files{bz}));
  const CCategoryTop& pop = index.Genres()[0];
  EXPECT_EQ(files(pop), (Files{ax1, by, ay, ax2}));
  EXPECT_EQ(files(pop.Children()[0]), (Files{ax1, ay, ax2}));
  EXPECT_EQ(files(pop.Children()[1]), (Files{by}));
  // Album x appeared first, so y is at 1. Its first record is B's, which puts B before A among its
  // children.
  const CCategoryTop& y = index.Albums()[1];
  EXPECT_EQ(files(y), (Files{by, ay}));
  EXPECT_EQ(files(y.Children()[0]), (Files{by}));
  EXPECT_EQ(files(y.Children()[1]), (Files{ay}));
}

TEST(CategoryIndex, NamesOutliveTheRecordsTheyCameFrom) {
  // A tag edit changes a record's texts before the index is built again, and deleting records
  // frees them: the nodes name their keys with text of their own.
  CCategoryIndex index;
  // Declared outside the block, as is the index, so both outlive the records.
  CCategoryIndex::CNodes handedOver;
  {
    CRecords r;
    for (int i = 0; i < 3; ++i)
      r.Add("An artist of a long name, " + std::to_string(i), "An album of a long name", 13);
    index.Build(r.List());
    r.List()[0]->m_strArtist = "Another artist";
    r.List()[0]->m_strAlbum = "Another album";
  }
  // The records are freed by now. Shape reads just names and the number of files, never a record,
  // so it may still be called.
  EXPECT_EQ(
      Shape(index.Artists()),
      "An artist of a long name, 0[An album of a long name:1,]:1 An artist of a long name, 1[An album of a "
      "long name:1,]:1 An artist of a long name, 2[An album of a long name:1,]:1 ");
  EXPECT_EQ(Names(index.Genres()), (std::vector<std::string>{"Pop"}));
  // Handed over whole, the nodes stay where they are and the index is empty.
  const CCategoryTop* first = &index.Albums()[0];
  // The result has to be kept: `first` points into these nodes and is read below.
  handedOver = index.TakeNodes();
  EXPECT_TRUE(index.IsEmpty());
  EXPECT_EQ(first->Name(), "An album of a long name");
  EXPECT_EQ(first->Children()[2].Name(), "An artist of a long name, 2");
}

TEST(Mp3FileList, MovesSwapsAndRemovesByIdentity) {
  CRecords r;
  CAudioFile* a = r.Add("a", "x");
  CAudioFile* b = r.Add("b", "x");
  CAudioFile* c = r.Add("c", "x");
  // A copy, since List() is const. It copies pointers, so a, b and c are the same records in both
  // lists.
  CMp3FileList list = r.List();
  EXPECT_FALSE(list.MoveUp(a));
  EXPECT_FALSE(list.MoveDown(c));
  // The order runs from a, b, c to b, a, c here, and to b, c, a after c moves up.
  EXPECT_TRUE(list.MoveDown(a));
  EXPECT_EQ(list[1], a);
  EXPECT_TRUE(list.MoveUp(c));
  EXPECT_EQ(list[1], c);
  // Swapping the ends gives a, c, b. Index 7 lies past the end, and that call must change nothing.
  list.Swap(0, 2);
  list.Swap(0, 7);
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[2], b);
  EXPECT_TRUE(list.Remove(c));
  // A record no longer in the list is refused with false, by Remove and by MoveUp alike, leaving
  // a, b.
  EXPECT_FALSE(list.Remove(c));
  EXPECT_FALSE(list.MoveUp(c));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.IndexOf(b), 1);
}
