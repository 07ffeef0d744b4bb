// The catalogue cache as the document reads it when an address is opened: any bytes are either
// taken whole or discarded, never a partial catalogue. A cache that is taken is indexed and
// composes back into bytes that parse again as the same records (a playlist file listed twice is
// written once), and compose into the same bytes once more.

#include "FuzzSupport.h"
#include "audio/AudioOptions.h"
#include "catalogue/CacheFormat.h"
#include "catalogue/CategoryIndex.h"
#include "catalogue/Mp3FileList.h"
#include "playlist/Playlist.h"

using namespace fuzz_support;

namespace {

constexpr std::string_view kBase = "/address/";

// The catalogue of a parsed cache, as the document holds it.
struct CCatalogue {
  CMp3FileList m_records;
  CPlaylistList m_playlists;
};

void Hold(const CParsedCache& parsed, const CAudioOptions& options, CCatalogue& catalogue) {
  for (const CCachedRecord& cached : parsed.m_records) catalogue.m_records.Add(cached.m_record.get());
  for (const CStoredPlaylist& stored : parsed.m_playlists)
    catalogue.m_playlists.Add(std::make_unique<CPlaylist>(options, stored.m_strFileName, stored.m_strFolder,
                                                          static_cast<PlaylistType>(stored.m_nType)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CStringTable strings = test_support::RecordStrings();
  static const CAudioOptions options(strings);

  CParsedCache parsed;
  if (ParseCache(Bytes(data, size), kBase, options, parsed) != CacheParse::Parsed) {
    Require(parsed.m_records.empty() && parsed.m_playlists.empty(), "a discarded cache leaves nothing");
    return 0;
  }
  CCatalogue catalogue;
  Hold(parsed, options, catalogue);
  CCategoryIndex index;
  index.Build(catalogue.m_records);

  // Written back as the search of one address writes it (each record where it stands).
  const std::string written = ComposeCache(catalogue.m_records, catalogue.m_playlists, kBase, false);
  CParsedCache again;
  Require(ParseCache(written, kBase, options, again) == CacheParse::Parsed,
          "a cache the program wrote reads back");
  Require(again.m_records.size() == parsed.m_records.size(), "a rewritten cache holds the same records");
  CCatalogue reread;
  Hold(again, options, reread);
  Require(ComposeCache(reread.m_records, reread.m_playlists, kBase, false) == written,
          "a cache read back composes into the same bytes");
  return 0;
}
