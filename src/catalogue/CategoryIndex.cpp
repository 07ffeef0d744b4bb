#include "catalogue/CategoryIndex.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "audio/AudioFile.h"
#include "catalogue/KeyTable.h"
#include "platform/WorkerPool.h"

namespace {

template <typename T>
std::unique_ptr<T[]> Uninitialised(std::size_t n) {
  return std::make_unique_for_overwrite<T[]>(n);
}

// ---- The build.

// The three keys a record is indexed by, and the two pairs of them the organisations group by:
// artist with album (Artist / Album, and Album / Artist the other way round) and genre with
// artist (Genre / Artist).
enum KeyKind : int { kArtistKey = 0, kAlbumKey = 1, kGenreKey = 2 };
constexpr int kKeyKinds = 3;
enum PairKind : int { kArtistAlbum = 0, kGenreArtist = 1 };
constexpr int kPairKinds = 2;
constexpr int kPairKeys[kPairKinds][2] = {{kArtistKey, kAlbumKey}, {kGenreKey, kArtistKey}};

constexpr std::size_t kPrefetchAhead = 16;

// Asks for the parts of a record that the keys are read from: its type, artist, album and genre.
void PrefetchKeys(const CAudioFile& record) {
  __builtin_prefetch(&record);
  __builtin_prefetch(&record.m_strArtist);
  __builtin_prefetch(&record.m_strAlbum);
  __builtin_prefetch(&record.m_nGenre);
}

// The keys and key pairs of a whole list, numbered in order of first appearance, and for each
// record the number of its pairs. Each record is read once: numbering goes over runs of
// consecutive records, each with numbers of its own, which are then merged run after run, so
// that the merged order is that of first appearance in the list.
//
// Runs are numbered on the pool. Their pair tables, the largest (a pair for nearly every record
// when an album's tracks have genres of their own), are sized on the calling thread beforehand for
// as many pairs as the run has records: blocks a pool thread allocates come from its own heap,
// whose free end the C library keeps resident once they are freed (a catalogue of 100,000 records
// reopened from its cache held 50 to 100 bytes more per record when the tables grew there). The
// key tables stay small and grow where they are filled.
class CKeys {
public:
  struct CRun {
    std::size_t m_nBegin = 0;
    std::size_t m_nEnd = 0;
    CKeyTable m_keys[kKeyKinds];
    std::deque<std::string> m_genreNames;  // given by value; m_keys[kGenreKey] views them
    CPairTable m_pairs[kPairKinds];
    // By pair kind and run pair number: its two run key numbers, its records, its merged number.
    std::vector<std::uint32_t> m_first[kPairKinds], m_second[kPairKinds], m_count[kPairKinds];
    std::vector<std::uint32_t> m_merged[kPairKinds];
    std::vector<std::uint32_t> m_mergedKey[kKeyKinds];  // by run key number: its merged number
  };

  // Pairs in merged numbering: their two key numbers and their records.
  struct CPairs {
    std::vector<std::uint32_t> m_first, m_second, m_count;
  };

  CKeys(const CMp3FileList& records, CWorkerPool& workers) : m_records(records) {
    const std::size_t n = records.size();
    // A run for each thread: one more would be waited for alone.
    const std::size_t runs = std::clamp<std::size_t>(n / 4096, 1, workers.Threads());
    m_runs.resize(runs);
    for (std::size_t r = 0; r < runs; ++r) {
      CRun& run = m_runs[r];
      run.m_nBegin = n * r / runs;
      run.m_nEnd = n * (r + 1) / runs;
      const std::size_t records = run.m_nEnd - run.m_nBegin;
      for (int kind = 0; kind < kPairKinds; ++kind) {
        run.m_pairs[kind].Reserve(records);
        run.m_first[kind].reserve(records);
        run.m_second[kind].reserve(records);
        run.m_count[kind].reserve(records);
      }
    }
    for (auto& ids : m_recordPair) ids = Uninitialised<std::uint32_t>(n);
    workers.Run(runs, [&](std::size_t r, unsigned) { NumberRun(m_runs[r]); });
    for (int kind = 0; kind < kKeyKinds; ++kind) MergeKeys(kind);
    for (int kind = 0; kind < kPairKinds; ++kind) MergePairs(kind);
  }

  const CKeyTable& Keys(int kind) const { return m_keys[kind]; }
  // Key `id` of `kind` in text of the index's own, which outlives the records and the keys.
  std::string_view KeptName(int kind, std::uint32_t id) const { return m_kept[kind][id]; }
  // The blocks of that text, for the index to keep.
  void TakeKeptNames(std::vector<std::unique_ptr<char[]>>& names) {
    for (auto& block : m_keptBlocks)
      if (block) names.push_back(std::move(block));
  }
  const CPairs& Pairs(int kind) const { return m_pairs[kind]; }
  const std::vector<CRun>& Runs() const { return m_runs; }
  // Record i's pair of `kind`, numbered within its run.
  const std::uint32_t* RecordPairs(int kind) const { return m_recordPair[kind].get(); }

private:
  // Records come in search order, which keeps an album's tracks together: the previous record's
  // keys are tried first.
  void NumberRun(CRun& run) {
    std::uint32_t genreOfIndex[256];
    std::fill(std::begin(genreOfIndex), std::end(genreOfIndex), kAbsent);
    CPairTable(&pairs)[kPairKinds] = run.m_pairs;
    for (CPairTable& table : pairs) table.Start();
    const CRecordText* lastArtist = nullptr;
    const CRecordText* lastAlbum = nullptr;
    std::uint32_t artist = 0, album = 0, genre = 0;
    std::uint32_t last[kPairKinds] = {kAbsent, kAbsent};
    std::uint64_t lastPair[kPairKinds] = {0, 0};
    for (std::size_t i = run.m_nBegin; i < run.m_nEnd; ++i) {
      // The records lie apart in memory and each is read for a few bytes: waiting for each in
      // turn would be most of the build, so the ones ahead are asked for early.
      if (i + kPrefetchAhead < run.m_nEnd) PrefetchKeys(*m_records[i + kPrefetchAhead]);
      if (i + kPrefetchAhead / 2 < run.m_nEnd) {
        const CAudioFile& soon = *m_records[i + kPrefetchAhead / 2];
        __builtin_prefetch(soon.m_strArtist.data());
        __builtin_prefetch(soon.m_strAlbum.data());
      }
      const CAudioFile& record = *m_records[i];
      if (!lastArtist || *lastArtist != record.m_strArtist)
        artist = run.m_keys[kArtistKey].Add(record.m_strArtist, HashText(record.m_strArtist));
      if (!lastAlbum || *lastAlbum != record.m_strAlbum)
        album = run.m_keys[kAlbumKey].Add(record.m_strAlbum, HashText(record.m_strAlbum));
      lastArtist = &record.m_strArtist;
      lastAlbum = &record.m_strAlbum;
      // The genre name of an MPEG record without a genre text depends on its genre index alone,
      // so each index is named once; other records are asked every time.
      const bool byIndex = record.m_nType == kAudioTypeMp3 && record.m_strGenre.empty();
      if (byIndex && genreOfIndex[record.m_nGenre] != kAbsent) {
        genre = genreOfIndex[record.m_nGenre];
      } else {
        std::string name = record.GetGenreName();
        const std::uint64_t hash = HashText(name);
        genre = run.m_keys[kGenreKey].Find(name, hash);
        if (genre == kAbsent) {
          run.m_genreNames.push_back(std::move(name));
          genre = run.m_keys[kGenreKey].Add(run.m_genreNames.back(), hash);
        }
        if (byIndex) genreOfIndex[record.m_nGenre] = genre;
      }
      const std::uint32_t keys[kKeyKinds] = {artist, album, genre};
      for (int kind = 0; kind < kPairKinds; ++kind) {
        const std::uint32_t a = keys[kPairKeys[kind][0]], b = keys[kPairKeys[kind][1]];
        const std::uint64_t pair = std::uint64_t{a} << 32 | b;
        if (last[kind] == kAbsent || pair != lastPair[kind]) {
          last[kind] = pairs[kind].Add(pair);
          lastPair[kind] = pair;
          if (last[kind] == run.m_count[kind].size()) {
            run.m_first[kind].push_back(a);
            run.m_second[kind].push_back(b);
            run.m_count[kind].push_back(0);
          }
        }
        ++run.m_count[kind][last[kind]];
        m_recordPair[kind][i] = last[kind];
      }
    }
  }

  void MergeKeys(int kind) {
    CKeyTable& table = m_keys[kind];
    std::size_t most = 0;
    for (const CRun& run : m_runs) most += run.m_keys[kind].Size();
    table.Reserve(most);
    for (CRun& run : m_runs) {
      const CKeyTable& local = run.m_keys[kind];
      std::vector<std::uint32_t>& merged = run.m_mergedKey[kind];
      merged.resize(local.Size());
      for (std::uint32_t id = 0; id < local.Size(); ++id)
        merged[id] = table.Add(local.Name(id), local.Hash(id));
    }
    if (kind == kArtistKey) {
      // The first and last run that holds each artist, for MergePairs.
      m_artistRuns[0].assign(table.Size(), kAbsent);
      m_artistRuns[1].assign(table.Size(), kAbsent);
      for (std::uint32_t r = 0; r < m_runs.size(); ++r) {
        for (const std::uint32_t artist : m_runs[r].m_mergedKey[kind]) {
          if (m_artistRuns[0][artist] == kAbsent) m_artistRuns[0][artist] = r;
          m_artistRuns[1][artist] = r;
        }
      }
    }
    // One block for all the texts of the kind: nodes name their keys by viewing it.
    std::size_t size = 0;
    for (std::uint32_t id = 0; id < table.Size(); ++id) size += table.Name(id).size();
    m_keptBlocks[kind] = Uninitialised<char>(std::max<std::size_t>(1, size));
    char* at = m_keptBlocks[kind].get();
    m_kept[kind].resize(table.Size());
    for (std::uint32_t id = 0; id < table.Size(); ++id) {
      const std::string_view name = table.Name(id);
      std::copy(name.begin(), name.end(), at);
      m_kept[kind][id] = std::string_view(at, name.size());
      at += name.size();
    }
  }

  // After MergeKeys of both keys of the kind. Both pair kinds hold the artist, and an artist's
  // records mostly lie together, in one run or two: a pair whose artist no run before has is new,
  // so only the pairs of artists found in more than one run are looked up, in a table of those
  // alone (a table of every pair, most of them in one run only, would be most of the merge).
  void MergePairs(int kind) {
    const int artistSide = kPairKeys[kind][0] == kArtistKey ? 0 : 1;
    const std::vector<std::uint32_t>& firstRun = m_artistRuns[0];
    const std::vector<std::uint32_t>& lastRun = m_artistRuns[1];
    std::size_t most = 0, shared = 0;
    for (const CRun& run : m_runs) {
      most += run.m_count[kind].size();
      const std::vector<std::uint32_t>& artists = run.m_mergedKey[kArtistKey];
      const std::vector<std::uint32_t>& local = artistSide == 0 ? run.m_first[kind] : run.m_second[kind];
      for (const std::uint32_t artist : local)
        shared += firstRun[artists[artist]] != lastRun[artists[artist]];
    }
    CPairTable table(shared);
    std::vector<std::uint32_t> mergedOfShared;  // by number in `table`: the merged number
    mergedOfShared.reserve(shared);
    CPairs& pairs = m_pairs[kind];
    pairs.m_first.reserve(most);
    pairs.m_second.reserve(most);
    pairs.m_count.reserve(most);
    for (std::uint32_t r = 0; r < m_runs.size(); ++r) {
      CRun& run = m_runs[r];
      const std::vector<std::uint32_t>& firstKey = run.m_mergedKey[kPairKeys[kind][0]];
      const std::vector<std::uint32_t>& secondKey = run.m_mergedKey[kPairKeys[kind][1]];
      std::vector<std::uint32_t>& merged = run.m_merged[kind];
      merged.resize(run.m_count[kind].size());
      for (std::size_t p = 0; p < merged.size(); ++p) {
        const std::uint32_t a = firstKey[run.m_first[kind][p]], b = secondKey[run.m_second[kind][p]];
        const std::uint32_t artist = artistSide == 0 ? a : b;
        std::uint32_t id = static_cast<std::uint32_t>(pairs.m_count.size());
        if (firstRun[artist] != lastRun[artist]) {
          const std::uint32_t inTable = table.Add(std::uint64_t{a} << 32 | b);
          if (inTable == mergedOfShared.size())
            mergedOfShared.push_back(id);
          else
            id = mergedOfShared[inTable];
        }
        if (id == pairs.m_count.size()) {
          pairs.m_first.push_back(a);
          pairs.m_second.push_back(b);
          pairs.m_count.push_back(0);
        }
        pairs.m_count[id] += run.m_count[kind][p];
        merged[p] = id;
      }
    }
  }

  const CMp3FileList& m_records;
  std::vector<CRun> m_runs;
  CKeyTable m_keys[kKeyKinds];
  std::vector<std::uint32_t> m_artistRuns[2];  // by merged artist number: its first and last run
  std::unique_ptr<char[]> m_keptBlocks[kKeyKinds];
  std::vector<std::string_view> m_kept[kKeyKinds];
  CPairs m_pairs[kPairKinds];
  std::unique_ptr<std::uint32_t[]> m_recordPair[kPairKinds];
};

// One organisation: top nodes by one key of a pair kind, children by the other. Planned from the
// pairs alone (which node each pair goes to, how many records each node gets, where each node's
// records go), beside the other organisations, in room the calling thread makes; then filled in
// parts of consecutive top nodes, each part on any thread. Its nodes and their records take three
// blocks, whatever their number, allocated on the calling thread.
//
// Names are unique among the top nodes and among one node's children (the index never makes a
// second node of a name), so finding a name by number gives the node a linear search for the
// first equal name would give. Nodes already there (a second Build) keep their place; new ones
// follow in order of first appearance.
//
// A top node's records are in list order. When they come child after child (an artist's albums
// one after the other, as a search finds them), each child's records are a part of its top
// node's and are stored once; otherwise the children's records follow those of all top nodes.
class COrganisation {
public:
  COrganisation(const CCategoryIndex::COrganisationNodes& old, CCategoryIndex::COrganisationNodes& made,
                const CMp3FileList& records, const CKeys& keys, int pairKind, int topSide,
                CategoryKind topKind, CategoryKind childKind)
      : m_old(old),
        m_made(made),
        m_records(records),
        m_keys(keys),
        m_nPairKind(pairKind),
        m_nTopKeyKind(kPairKeys[pairKind][topSide]),
        m_nChildKeyKind(kPairKeys[pairKind][1 - topSide]),
        m_eTopKind(topKind),
        m_eChildKind(childKind),
        m_topKeys(keys.Keys(m_nTopKeyKind)),
        m_childKeys(keys.Keys(m_nChildKeyKind)),
        m_pairTopKey(topSide == 0 ? keys.Pairs(pairKind).m_first : keys.Pairs(pairKind).m_second),
        m_pairChildKey(topSide == 0 ? keys.Pairs(pairKind).m_second : keys.Pairs(pairKind).m_first) {}

  // Makes room, on the calling thread, for all that Plan fills, so that Plan allocates nothing
  // and may run on a pool thread: blocks a pool thread allocates come from its own heap, whose
  // free end the C library keeps resident once they are freed. Only for a first build (no node
  // there yet), which is all Plan then needs.
  void Reserve(std::size_t parts) {
    const std::size_t tops = m_topKeys.Size();
    const std::size_t pairs = m_keys.Pairs(m_nPairKind).m_count.size();
    m_topOfKey.reserve(tops);
    m_newTopKey.reserve(tops);
    m_topCount.reserve(tops);
    m_pairTop.reserve(pairs);
    m_pairChild.reserve(pairs);
    m_pairStart.reserve(tops + 1);
    m_pairsByTop.reserve(pairs);
    m_childStart.reserve(tops + 1);
    m_topStart.reserve(tops + 1);
    m_at.reserve(tops + 1);
    // Every record is under one pair of each kind.
    m_byTop = Uninitialised<CPlaced>(m_records.size());
    m_fileStart.reserve(tops + 1);
    m_childFileStart.reserve(tops);
    m_partStart.reserve(parts + 1);
  }

  // Plans the nodes: which node each pair goes to, how many records each node gets, where each
  // node's records go, and the parts Build fills. Allocate then makes the nodes' blocks.
  void Plan(std::size_t parts) {
    m_nExisting = m_old.m_nTops;
    NumberTops();
    const std::size_t tops = m_nExisting + m_newTopKey.size();
    const std::vector<std::uint32_t>& count = m_keys.Pairs(m_nPairKind).m_count;
    const std::size_t pairs = count.size();

    // Each pair's top node; what each top node will hold; the pairs grouped by top node, in
    // order of first appearance within each.
    m_pairTop.resize(pairs);
    m_topCount.assign(tops, 0);
    m_pairStart.assign(tops + 1, 0);
    for (std::size_t p = 0; p < pairs; ++p) {
      const std::uint32_t top = m_topOfKey[m_pairTopKey[p]];
      m_pairTop[p] = top;
      m_topCount[top] += count[p];
      ++m_pairStart[top + 1];
    }
    for (std::size_t t = 0; t < tops; ++t) m_pairStart[t + 1] += m_pairStart[t];
    m_pairsByTop.resize(pairs);
    m_at.assign(m_pairStart.begin(), m_pairStart.end() - 1);
    for (std::size_t p = 0; p < pairs; ++p)
      m_pairsByTop[m_at[m_pairTop[p]]++] = static_cast<std::uint32_t>(p);

    // The children of each top node: those already there, then the new ones. Each pair's child
    // is numbered within its top node.
    m_childStart.assign(tops + 1, 0);
    m_pairChild.resize(pairs);
    for (std::size_t t = 0; t < tops; ++t) {
      const std::uint32_t had = t < m_nExisting ? m_old.m_tops[t].m_nChildren : 0;
      m_childStart[t + 1] = m_childStart[t] + had + NumberChildren(t);
    }

    // The records grouped by top node, in list order within each, so that each part visits its
    // own records only.
    m_topStart.assign(tops + 1, 0);
    for (std::size_t t = 0; t < tops; ++t) m_topStart[t + 1] = m_topStart[t] + m_topCount[t];
    if (!m_byTop) m_byTop = Uninitialised<CPlaced>(m_topStart[tops]);
    m_at.assign(m_topStart.begin(), m_topStart.end() - 1);
    const std::uint32_t* recordPairs = m_keys.RecordPairs(m_nPairKind);
    for (const CKeys::CRun& run : m_keys.Runs()) {
      const std::uint32_t* merged = run.m_merged[m_nPairKind].data();
      for (std::size_t i = run.m_nBegin; i < run.m_nEnd; ++i) {
        const std::uint32_t p = merged[recordPairs[i]];
        m_byTop[m_at[m_pairTop[p]]++] = CPlaced{static_cast<std::uint32_t>(i), p};
      }
    }

    // Where each top node's records go, and its children's when they are not a part of them. The
    // records of a new top node come child after child when their pairs, numbered in order of
    // first appearance, never go back.
    m_fileStart.assign(tops + 1, 0);
    for (std::size_t t = 0; t < tops; ++t) m_fileStart[t + 1] = m_fileStart[t] + TopFiles(t);
    m_childFileStart.assign(tops, kApart);
    m_nApart = m_fileStart[tops];
    for (std::size_t t = 0; t < tops; ++t) {
      bool together = t >= m_nExisting;
      for (std::size_t k = m_topStart[t] + 1; together && k < m_topStart[t + 1]; ++k)
        together = m_byTop[k].m_nPair >= m_byTop[k - 1].m_nPair;
      if (together) continue;
      m_childFileStart[t] = m_nApart;
      m_nApart += TopFiles(t);
    }

    // Parts of about equal work: a node made costs about as much as a few records placed.
    std::size_t total = 0;
    for (std::size_t t = 0; t < tops; ++t) total += Weight(t);
    m_partStart.assign(1, 0);
    std::size_t sum = 0;
    for (std::size_t t = 0; t + 1 < tops; ++t) {
      sum += Weight(t);
      if (m_partStart.size() < parts && sum * parts >= total * m_partStart.size())
        m_partStart.push_back(t + 1);
    }
    m_partStart.push_back(tops);
  }

  // After Plan, on the calling thread: the blocks of the nodes and their records.
  void Allocate() {
    const std::size_t tops = m_nExisting + m_newTopKey.size();
    m_made.m_nTops = tops;
    m_made.m_tops = Uninitialised<CCategoryTop>(tops);
    m_made.m_nChildren = m_childStart[tops];
    m_made.m_children = Uninitialised<CCategoryNode>(m_made.m_nChildren);
    m_made.m_files = Uninitialised<CAudioFile*>(std::max<std::size_t>(1, m_nApart));
  }

  std::size_t Parts() const { return m_partStart.size() - 1; }

  // Fills the nodes of part `part`: those already there with what they had, the records in list
  // order after it.
  void Build(std::size_t part) {
    const std::vector<std::uint32_t>& count = m_keys.Pairs(m_nPairKind).m_count;
    CAudioFile** files = m_made.m_files.get();
    std::vector<std::size_t> childAt;  // by child of the top node: where its next record goes
    for (std::size_t t = m_partStart[part]; t < m_partStart[part + 1]; ++t) {
      const bool existing = t < m_nExisting;
      CCategoryTop& top = m_made.m_tops[t];
      const std::string_view topName =
          existing ? m_old.m_tops[t].Name() : m_keys.KeptName(m_nTopKeyKind, m_newTopKey[t - m_nExisting]);
      Name(top, topName, m_eTopKind);
      top.m_pFiles = files + m_fileStart[t];
      top.m_nFiles = static_cast<std::uint32_t>(TopFiles(t));
      top.m_pChildren = m_made.m_children.get() + m_childStart[t];
      top.m_nChildren = static_cast<std::uint32_t>(m_childStart[t + 1] - m_childStart[t]);
      const std::uint32_t had = existing ? m_old.m_tops[t].m_nChildren : 0;
      const std::size_t oldFiles = existing ? m_old.m_tops[t].m_nFiles : 0;
      if (existing) std::copy_n(m_old.m_tops[t].m_pFiles, oldFiles, files + m_fileStart[t]);

      // The children's names and sizes.
      CCategoryNode* children = m_made.m_children.get() + m_childStart[t];
      for (std::uint32_t c = 0; c < had; ++c) {
        const CCategoryNode& before = m_old.m_tops[t].m_pChildren[c];
        Name(children[c], before.Name(), m_eChildKind);
        children[c].m_nFiles = before.m_nFiles;
      }
      for (std::size_t k = m_pairStart[t]; k < m_pairStart[t + 1]; ++k) {
        const std::uint32_t p = m_pairsByTop[k];
        CCategoryNode& child = children[m_pairChild[p]];
        if (m_pairChild[p] >= had) {
          Name(child, m_keys.KeptName(m_nChildKeyKind, m_pairChildKey[p]), m_eChildKind);
          child.m_nFiles = 0;
        }
        child.m_nFiles += count[p];
      }

      // Their records: parts of the top node's, or blocks of their own after the old records.
      const std::size_t newFiles = m_topStart[t + 1] - m_topStart[t];
      CAudioFile** topAt = files + m_fileStart[t] + oldFiles;
      if (m_childFileStart[t] == kApart) {
        std::size_t at = m_fileStart[t];
        for (std::uint32_t c = 0; c < top.m_nChildren; ++c) {
          children[c].m_pFiles = files + at;
          at += children[c].m_nFiles;
        }
        for (std::size_t k = m_topStart[t]; k < m_topStart[t + 1]; ++k)
          *topAt++ = m_records[m_byTop[k].m_nRecord];
        continue;
      }
      childAt.resize(top.m_nChildren);
      std::size_t at = m_childFileStart[t];
      for (std::uint32_t c = 0; c < top.m_nChildren; ++c) {
        children[c].m_pFiles = files + at;
        std::size_t kept = 0;
        if (c < had) {
          const CCategoryNode& before = m_old.m_tops[t].m_pChildren[c];
          kept = before.m_nFiles;
          std::copy_n(before.m_pFiles, kept, files + at);
        }
        childAt[c] = at + kept;
        at += children[c].m_nFiles;
      }
      for (std::size_t k = 0; k < newFiles; ++k) {
        const CPlaced placed = m_byTop[m_topStart[t] + k];
        CAudioFile* record = m_records[placed.m_nRecord];
        *topAt++ = record;
        files[childAt[m_pairChild[placed.m_nPair]]++] = record;
      }
    }
  }

private:
  static constexpr std::size_t kApart = static_cast<std::size_t>(-1);

  static void Name(CCategoryNode& node, std::string_view name, CategoryKind kind) {
    node.m_pName = name.data();
    node.m_nNameSize = static_cast<std::uint32_t>(name.size());
    node.m_nKind = static_cast<std::uint32_t>(kind);
    node.m_pFiles = nullptr;
  }

  std::size_t TopFiles(std::size_t t) const {
    return (t < m_nExisting ? m_old.m_tops[t].m_nFiles : 0) + m_topCount[t];
  }

  std::size_t Weight(std::size_t t) const {
    return TopFiles(t) + 8 * (1 + m_childStart[t + 1] - m_childStart[t]);
  }

  // The top node of each top key: a node already there of that name, else a new one after them.
  void NumberTops() {
    const std::uint32_t keys = m_topKeys.Size();
    m_topOfKey.resize(keys);
    std::unordered_map<std::string_view, std::uint32_t> existing;
    for (std::size_t t = 0; t < m_nExisting; ++t)
      existing.emplace(m_old.m_tops[t].Name(), static_cast<std::uint32_t>(t));
    for (std::uint32_t k = 0; k < keys; ++k) {
      auto it = existing.empty() ? existing.end() : existing.find(m_topKeys.Name(k));
      if (it != existing.end()) {
        m_topOfKey[k] = it->second;
      } else {
        m_topOfKey[k] = static_cast<std::uint32_t>(m_nExisting + m_newTopKey.size());
        m_newTopKey.push_back(k);
      }
    }
  }

  // Numbers the child of each pair of top node `t` (a child already there of that name, else a
  // new one after them) and returns how many are new.
  std::uint32_t NumberChildren(std::size_t t) {
    const std::uint32_t had = t < m_nExisting ? m_old.m_tops[t].m_nChildren : 0;
    std::unordered_map<std::string_view, std::uint32_t> children;
    for (std::uint32_t c = 0; c < had; ++c) children.emplace(m_old.m_tops[t].m_pChildren[c].Name(), c);
    std::uint32_t made = 0;
    for (std::size_t k = m_pairStart[t]; k < m_pairStart[t + 1]; ++k) {
      const std::uint32_t p = m_pairsByTop[k];
      auto it = children.empty() ? children.end() : children.find(m_childKeys.Name(m_pairChildKey[p]));
      m_pairChild[p] = it != children.end() ? it->second : had + made++;
    }
    return made;
  }

  const CCategoryIndex::COrganisationNodes& m_old;
  CCategoryIndex::COrganisationNodes& m_made;
  const CMp3FileList& m_records;
  const CKeys& m_keys;
  const int m_nPairKind;
  const int m_nTopKeyKind;
  const int m_nChildKeyKind;
  const CategoryKind m_eTopKind;
  const CategoryKind m_eChildKind;
  const CKeyTable& m_topKeys;
  const CKeyTable& m_childKeys;
  const std::vector<std::uint32_t>& m_pairTopKey;    // by pair: its top key
  const std::vector<std::uint32_t>& m_pairChildKey;  // by pair: its child key

  std::size_t m_nExisting = 0;
  std::vector<std::uint32_t> m_topOfKey;    // by top key: top node index
  std::vector<std::uint32_t> m_newTopKey;   // by new top node (from m_nExisting): its key
  std::vector<std::uint32_t> m_topCount;    // by top node: new records it gets
  std::vector<std::uint32_t> m_pairTop;     // by pair: top node index
  std::vector<std::uint32_t> m_pairChild;   // by pair: its child, numbered within its top node
  std::vector<std::size_t> m_pairStart;     // by top node: its first place in m_pairsByTop
  std::vector<std::uint32_t> m_pairsByTop;  // pairs grouped by top node
  std::vector<std::size_t> m_childStart;    // by top node: its first child in m_made
  struct CPlaced {
    std::uint32_t m_nRecord;
    std::uint32_t m_nPair;
  };
  std::vector<std::size_t> m_topStart;        // by top node: its first place in m_byTop
  std::unique_ptr<CPlaced[]> m_byTop;         // new records grouped by top node, in list order
  std::vector<std::size_t> m_fileStart;       // by top node: where its records go
  std::vector<std::size_t> m_childFileStart;  // by top node: where its children's go, or kApart
  std::size_t m_nApart = 0;                   // the records of top nodes and of children apart
  std::vector<std::size_t> m_partStart;
  std::vector<std::size_t> m_at;  // by top node: where its next pair or record goes
};

// Below this many records the build runs on the calling thread alone.
constexpr std::size_t kThreadedBuildMinimum = 20000;

}  // namespace

CCategoryIndex::CCategoryIndex() = default;
CCategoryIndex::~CCategoryIndex() = default;
CCategoryIndex::CCategoryIndex(CCategoryIndex&&) noexcept = default;
CCategoryIndex& CCategoryIndex::operator=(CCategoryIndex&&) noexcept = default;

void CCategoryIndex::Build(const CMp3FileList& records, CWorkerPool* pool) {
  if (records.empty()) return;
  // The organisations share nothing but the records, which they only read; the filling of their
  // nodes is spread over threads.
  CWorkerPool single(1);
  CWorkerPool& workers = pool && records.size() >= kThreadedBuildMinimum ? *pool : single;
  CKeys keys(records, workers);
  CNodes made;
  COrganisationNodes(&old)[3] = m_nodes.m_organisations;
  COrganisation artists(old[0], made.m_organisations[0], records, keys, kArtistAlbum, 0, CategoryKind::Artist,
                        CategoryKind::Album);
  COrganisation genres(old[1], made.m_organisations[1], records, keys, kGenreArtist, 0, CategoryKind::Genre,
                       CategoryKind::Artist);
  COrganisation albums(old[2], made.m_organisations[2], records, keys, kArtistAlbum, 1, CategoryKind::Album,
                       CategoryKind::Artist);
  // The three are planned at once, on room made on the calling thread (a second build, which
  // looks up the nodes already there, is planned there); filling the nodes, which allocates next
  // to nothing, is spread over the threads.
  const std::size_t parts = workers.Threads() > 1 ? 2 * workers.Threads() : 1;
  COrganisation* organisations[3] = {&artists, &genres, &albums};
  if (IsEmpty()) {
    for (COrganisation* organisation : organisations) organisation->Reserve(parts);
    workers.Run(3, [&](std::size_t o, unsigned) { organisations[o]->Plan(parts); });
  } else {
    for (COrganisation* organisation : organisations) organisation->Plan(parts);
  }
  for (COrganisation* organisation : organisations) organisation->Allocate();
  const std::size_t a = artists.Parts(), g = genres.Parts(), b = albums.Parts();
  workers.Run(a + g + b, [&](std::size_t part, unsigned) {
    if (part < a)
      artists.Build(part);
    else if (part < a + g)
      genres.Build(part - a);
    else
      albums.Build(part - a - g);
  });
  // The names of nodes already there are in blocks of earlier builds, kept with them.
  made.m_names = std::move(m_nodes.m_names);
  keys.TakeKeptNames(made.m_names);
  m_nodes = std::move(made);
}

void CCategoryIndex::Clear() {
  m_nodes = CNodes();
}

CCategoryIndex::CNodes CCategoryIndex::TakeNodes() {
  return std::exchange(m_nodes, CNodes());
}
