#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "cli/CliPaths.h"
#include "cli/CliRecords.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFormat.h"

namespace {

std::optional<PlaylistType> TypeOfName(std::string_view name) {
  const std::string extension = UpperExtension(name);
  if (extension == "M3U") return PlaylistType::M3u;
  if (extension == "PLS") return PlaylistType::Pls;
  return std::nullopt;
}

// Writes `playlist` with its Save (the one atomic replacement every save goes through), and says
// why when it could not.
bool SavePlaylist(const CPlaylist& playlist, std::string& error) {
  const std::string path = playlist.GetFullPath();
  CFileInfo info;
  if (GetFileInfo(path, info) && !S_ISREG(info.nMode)) {
    error = "not a regular file";
    return false;
  }
  if (playlist.GetType() == PlaylistType::Pls) {
    CProfile profile;
    // An existing PLS keeps its other keys, as the desktop program's save keeps them; one that
    // cannot be read is not replaced, since that content would be lost.
    if (!CProfile::TryLoad(path, profile)) {
      error = std::string("cannot read the existing file: ") + std::strerror(errno);
      return false;
    }
  }
  errno = 0;
  if (playlist.Save() == 1) return true;
  error = errno != 0 ? std::strerror(errno) : "the file could not be written";
  return false;
}

}  // namespace

int RunPlaylist(CCliContext& context) {
  const CCommandLine& commandLine = context.CommandLine();
  const std::string& shownPath = commandLine.m_operands.front();
  const std::string path = AbsolutePath(shownPath);
  std::string folder, name;
  SplitPath(path, folder, name);

  std::optional<PlaylistType> saveType;
  std::string savePath;
  if (const std::string* saveAs = commandLine.Value("save-as")) {
    savePath = AbsolutePath(*saveAs);
    saveType = TypeOfName(savePath);
    if (!saveType) return UsageError(context, "--save-as needs a file name ending in .m3u or .pls");
  } else if (commandLine.HasFlag("replace")) {
    return UsageError(context, "--replace needs --save-as FILE");
  }
  const std::optional<PlaylistType> type = TypeOfName(name);
  if (!type) {
    PrintError(shownPath + ": not a playlist (the name must end in .m3u or .pls)");
    return kExitFailure;
  }
  // The playlist reader says nothing about a file it cannot open; a terminal user needs to know.
  CFileInfo info;
  CFileHandle probe = OpenRegularFile(path, O_RDONLY, &info);
  if (!probe) {
    PrintError(shownPath + ": " + OpenFailureReason(path, errno));
    return kExitFailure;
  }
  probe.Close();
  // As the desktop program asks before replacing a file, this one replaces only when told to.
  CFileInfo existing;
  if (saveType && !commandLine.HasFlag("replace") && GetFileInfo(savePath, existing) &&
      S_ISREG(existing.nMode)) {
    PrintError(*commandLine.Value("save-as") + ": the file exists; --replace replaces it");
    return kExitFailure;
  }

  CPlaylist playlist(context.AudioOptions(), name, folder, *type);
  // Entries are read from the files themselves, as for a playlist outside the catalogue.
  playlist.ReadEntries(CEntryLookup());
  if (commandLine.HasFlag("shuffle")) playlist.Shuffle();

  std::vector<const CAudioFile*> entries;
  for (const auto& entry : playlist.Entries()) entries.push_back(entry.get());
  PrintRecordColumns(context, entries);

  if (saveType) {
    CPlaylist copy(playlist);
    SplitPath(savePath, copy.m_strFolder, copy.m_strFileName);
    copy.m_nType = static_cast<std::int32_t>(*saveType);
    std::string error;
    if (!SavePlaylist(copy, error)) {
      PrintError(*commandLine.Value("save-as") + ": " + error);
      return kExitFailure;
    }
  }
  return kExitSuccess;
}
