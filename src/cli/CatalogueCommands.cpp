#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "catalogue/Columns.h"
#include "catalogue/MelodromeDoc.h"
#include "catalogue/RecordFilter.h"
#include "cli/CliContext.h"
#include "cli/CliPaths.h"
#include "cli/CliRecords.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/Utf8Case.h"
#include "rename_export/Export.h"

namespace {

volatile std::sig_atomic_t g_bInterrupted = 0;

extern "C" void OnInterrupt(int) {
  g_bInterrupted = 1;
}

// The progress line on a terminal, and the bridge from Ctrl+C to the document's cancellation
// (a signal handler may only set a flag; the search looks at it here, on its own thread).
class CProgressLine final : public ISearchObserver {
public:
  explicit CProgressLine(CMelodromeDoc& document) : m_document(document), m_bTerminal(::isatty(2) == 1) {}
  ~CProgressLine() override { Clear(); }
  CProgressLine(const CProgressLine&) = delete;
  CProgressLine& operator=(const CProgressLine&) = delete;

  void OnSearchProgress(const CSearchProgress& progress) override {
    if (g_bInterrupted) m_document.CancelSearch();
    if (!m_bTerminal) return;
    std::fprintf(stderr, "\r\033[K%zu folders, %zu files found, %zu/%zu read", progress.m_nFoldersWalked,
                 progress.m_nFilesFound, progress.m_nFilesRead, progress.m_nFilesToRead);
    std::fflush(stderr);
    m_bShown = true;
  }

  void Clear() {
    if (!m_bShown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_bShown = false;
  }

private:
  CMelodromeDoc& m_document;
  bool m_bTerminal;
  bool m_bShown = false;
};

// The document of one run, its address opened.
class CCliCatalogue {
public:
  explicit CCliCatalogue(CCliContext& context)
      : m_document(MakeServices(context), context.AppSettings()), m_progress(m_document) {
    m_document.Search().SetObserver(&m_progress);
  }
  // The command ends with the process: its catalogue is not freed.
  ~CCliCatalogue() { m_document.KeepCatalogueUntilExit(); }
  CCliCatalogue(const CCliCatalogue&) = delete;
  CCliCatalogue& operator=(const CCliCatalogue&) = delete;

  // Opens `typed` as the desktop program's address box does (string 150 or "*" for the favourite
  // addresses), a relative address taken from the working folder, searching afresh with
  // `rebuild`. The caches are written unless --no-cache-write; "FilePath" is not changed. Returns
  // an exit status.
  int Open(CCliContext& context, const std::string& typed, bool rebuild) {
    // What was read from the caches is checked against the disk unless told otherwise (or
    // "VerifyCache" is 0); the settings file is never written.
    if (context.CommandLine().HasFlag("trust-cache")) context.AppSettings().VerifyCache = false;
    COpenOptions options;
    options.m_bRebuild = rebuild;
    options.m_bRememberAddress = false;
    options.m_bWriteCaches = context.CacheWrites();
    options.m_bFromWorkingFolder = true;

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ::sigaction(SIGINT, &action, &previous);
    std::size_t checks = 0;
    m_document.SetCheckObserver([&checks](const CDiskCheckSummary&) { ++checks; });
    const COpenResult opened = m_document.OpenAddress(typed, options);
    m_document.SetCheckObserver({});
    m_bChecked = checks > 0;
    ::sigaction(SIGINT, &previous, nullptr);
    m_progress.Clear();
    if (!opened) {
      PrintError(typed + ": " + AddressErrorText(opened.m_nError));
      return kExitFailure;
    }
    if (opened.m_nKind == AddressKind::Favourites &&
        CMelodromeDoc::SplitFavourites(context.AppSettings().FavoriteAddresses).empty()) {
      PrintError("no favourite addresses in " + context.SettingsPath());
      return kExitFailure;
    }
    for (const std::string& path : m_document.Search().TooLongPaths())
      PrintError(path + ": " + std::strerror(ENAMETOOLONG) + "; left out of the catalogue");
    if (opened.m_bCancelled) {
      PrintError("search interrupted; no cache written");
      return kExitFailure;
    }
    for (const CDiskCheckSummary::CUnreadable& address : m_document.LastCheck().m_unreadable)
      PrintError(address.m_strAddress + ": " + std::strerror(address.m_nError) +
                 "; its catalogue is as its cache left it");
    return kExitSuccess;
  }

  CMelodromeDoc& Document() { return m_document; }
  // Whether an address was read from its cache and checked against the disk.
  bool Checked() const { return m_bChecked; }

private:
  static CDocumentServices MakeServices(CCliContext& context) {
    CDocumentServices services;
    services.m_pAudioOptions = &context.AudioOptions();
    services.m_pStrings = &context.Strings();
    services.m_pReporter = &context.Reporter();
    services.m_strCacheFallbackFolder = CacheFolder();
    services.m_strCacheLockFolder = DefaultPrivateFolder();
    return services;
  }

  CMelodromeDoc m_document;
  CProgressLine m_progress;
  bool m_bChecked = false;
};

// Sums as the status line shows them, kept within the int the formatters take.
int ClampToInt(long long value) {
  return static_cast<int>(std::min<long long>(value, INT_MAX));
}

// Siblings in the tree pane's order: alphabetical without regard to case; equal texts keep the
// index's order of first appearance.
template <class Node>
std::vector<const Node*> SortedNodes(std::span<const Node> nodes) {
  std::vector<std::pair<std::string, const Node*>> keyed;
  keyed.reserve(nodes.size());
  for (const Node& node : nodes) keyed.emplace_back(Utf8ToLower(node.Name()), &node);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const Node*> sorted;
  sorted.reserve(keyed.size());
  for (const auto& [key, node] : keyed) sorted.push_back(node);
  return sorted;
}

void PrintNode(const CCategoryNode& node, int depth) {
  const std::string_view name = node.Name();
  std::printf("%*s%.*s (%zu)\n", depth * 2, "", static_cast<int>(name.size()), name.data(),
              node.Files().size());
}

void PrintNodes(const std::vector<const CCategoryTop*>& nodes, int depth) {
  for (const CCategoryTop* node : nodes) {
    PrintNode(*node, depth);
    for (const CCategoryNode* child : SortedNodes(node->Children())) PrintNode(*child, depth + 1);
  }
}

}  // namespace

int RunScan(CCliContext& context) {
  CCliCatalogue catalogue(context);
  const int status = catalogue.Open(context, context.CommandLine().m_operands.front(),
                                    context.CommandLine().HasFlag("rebuild"));
  if (status != kExitSuccess) return status;
  const CMelodromeDoc& document = catalogue.Document();

  long long size = 0, time = 0;
  for (const CAudioFile* record : document.GetFileList()) {
    size += record->m_nSize;
    time += record->m_nTime;
  }
  std::printf("Address: %s\n", document.GetDisplayTitle().c_str());
  std::printf("Files: %zu\n", document.GetFileList().size());
  // The program's format pads the number for its status pane; a terminal line needs no padding.
  std::string totalSize = CAudioFile::FormatSize(ClampToInt(size), context.Strings());
  totalSize.erase(0, totalSize.find_first_not_of(' '));
  std::printf("Total size: %s\n", totalSize.c_str());
  std::printf("Total duration: %s\n", CAudioFile::FormatTime(ClampToInt(time)).c_str());
  std::printf("Playlists: %zu\n", document.Playlists().GetCount());
  for (const auto& playlist : document.Playlists())
    std::printf("  %s (%zu entries)\n", playlist->GetFullPath().c_str(), playlist->GetCount());
  std::printf("Artist / Album: %zu top nodes\n", document.Artists().size());
  std::printf("Genre / Artist: %zu top nodes\n", document.Genres().size());
  std::printf("Album / Artist: %zu top nodes\n", document.Albums().size());
  // What the check of the caches against the disk found, when any was read and checked.
  if (catalogue.Checked()) {
    const CDiskCheckSummary& found = document.LastCheck();
    std::string text = CheckFoundText(
        CDiskCheckSummary{found.m_nChanged, found.m_nAdded, found.m_nRemoved, {}, false}, context.Strings());
    std::printf("Checked against the disk: %s\n", text.empty() ? "no change" : text.c_str());
  }
  return kExitSuccess;
}

int RunTree(CCliContext& context) {
  const CCommandLine& commandLine = context.CommandLine();
  // Without --by, the organisation the desktop program showed last ("ViewType").
  Organisation organisation = context.AppSettings().ViewType;
  if (const std::string* by = commandLine.Value("by")) {
    if (*by == "artist")
      organisation = Organisation::ArtistAlbum;
    else if (*by == "genre")
      organisation = Organisation::GenreArtist;
    else if (*by == "album")
      organisation = Organisation::AlbumArtist;
    else
      return UsageError(context, "--by takes artist, genre or album, not '" + *by + "'");
  }
  CCliCatalogue catalogue(context);
  const int status = catalogue.Open(context, commandLine.m_operands.front(), commandLine.HasFlag("rebuild"));
  if (status != kExitSuccess) return status;
  const CMelodromeDoc& document = catalogue.Document();

  std::printf("%s (%zu)\n", document.GetDisplayTitle().c_str(), document.GetFileList().size());
  if (organisation == Organisation::GenreArtist)
    PrintNodes(SortedNodes(document.Genres()), 1);
  else if (organisation == Organisation::AlbumArtist)
    PrintNodes(SortedNodes(document.Albums()), 1);
  else
    PrintNodes(SortedNodes(document.Artists()), 1);
  return kExitSuccess;
}

int RunExport(CCliContext& context) {
  const CCommandLine& commandLine = context.CommandLine();
  const std::string* output = commandLine.Value("output");
  const std::string* definition = commandLine.Value("definition");
  const bool append = commandLine.HasFlag("append");
  const bool replace = commandLine.HasFlag("replace");
  if (append && !output) return UsageError(context, "--append needs --output FILE");
  if (replace && !output) return UsageError(context, "--replace needs --output FILE");
  if (append && replace) return UsageError(context, "--append and --replace exclude each other");
  // As the desktop program asks before replacing a file, this one replaces only when told to; a
  // device or a FIFO is written to, not replaced.
  CFileInfo existing;
  if (output && !append && !replace && GetFileInfo(*output, existing) && S_ISREG(existing.nMode)) {
    PrintError(*output + ": the file exists; --replace replaces it, --append adds to it");
    return kExitFailure;
  }

  CExport exporter;
  if (definition) {
    // The engine reads a missing definition as empty values; from a terminal that is a mistake
    // worth saying, not an empty export.
    CFileInfo info;
    CFileHandle probe = OpenRegularFile(*definition, O_RDONLY, &info);
    if (!probe) {
      PrintError(*definition + ": " + OpenFailureReason(*definition, errno));
      return kExitFailure;
    }
    probe.Close();
    exporter.ReadDefinition(*definition);
  }

  CCliCatalogue catalogue(context);
  const int status = catalogue.Open(context, commandLine.m_operands.front(), commandLine.HasFlag("rebuild"));
  if (status != kExitSuccess) return status;
  const CMp3FileList& list = catalogue.Document().GetFileList();
  const std::vector<const CAudioFile*> records(list.begin(), list.end());

  if (!output) {
    const std::string text = exporter.Render(records);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? kExitSuccess : kExitFailure;
  }
  errno = 0;
  if (!exporter.Export(*output, records, !append)) {
    PrintError(*output + ": the export could not be written" +
               (errno ? std::string(": ") + std::strerror(errno) : ""));
    return kExitFailure;
  }
  return kExitSuccess;
}

int RunFind(CCliContext& context) {
  const CCommandLine& commandLine = context.CommandLine();
  std::string typed;
  for (std::size_t i = 1; i < commandLine.m_operands.size(); ++i) {
    if (i > 1) typed += ' ';
    typed += commandLine.m_operands[i];
  }
  const std::vector<std::string> words = FilterWords(typed);
  // The desktop box lists the whole catalogue while it is empty; here that is export's work.
  if (words.empty()) return UsageError(context, "no word to find");

  CCliCatalogue catalogue(context);
  const int status = catalogue.Open(context, commandLine.m_operands.front(), commandLine.HasFlag("rebuild"));
  if (status != kExitSuccess) return status;
  const CMp3FileList& list = catalogue.Document().GetFileList();
  CRecordTexts texts = CRecordTexts::Read(std::vector<CAudioFile*>(list.begin(), list.end()));
  texts.Fold();
  const std::vector<std::uint32_t> places = texts.Match(words).value_or(std::vector<std::uint32_t>());
  if (places.empty()) {
    PrintError("no file matches '" + typed + "'");
    return kExitFailure;
  }
  std::vector<const CAudioFile*> matches;
  matches.reserve(places.size());
  for (std::uint32_t place : places) matches.push_back(texts.Record(place));
  // In the order the main file list would show them, by its stored sort keys.
  SortTwoLevel(matches,
               CSortKeys{context.AppSettings().SortingColumn, context.AppSettings().SecondarySortingColumn},
               [](const CAudioFile* a, const CAudioFile* b, int key) {
                 return CAudioFile::CompareByField(*a, *b, key);
               });
  PrintRecordColumns(context, matches);
  return kExitSuccess;
}
