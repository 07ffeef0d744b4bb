/*
 * Hands file paths to an external player through the launcher interface. SendToPlayer turns
 * records into paths for SendPathsToPlayer, which picks verb and messages by kind, rewrites the
 * temporary playlist with WritePrivateFile, then launches the single path or that playlist. The
 * write comes first because its folder check decides whether the playlist may be launched.
 */
#include "player/PlayerCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "audio/AudioFile.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// The file is opened relative to the folder's handle, so replacing the folder's path meanwhile
// does not redirect the write. Mode 0600 applies only when the file is created.
bool WritePrivateFile(const std::string& folder, std::string_view name, std::string_view content,
                      bool* folderSafe) {
  CFileHandle dir = OpenPrivateFolder(folder);
  if (folderSafe != nullptr) *folderSafe = dir.IsOpen();
  if (!dir) return false;
  std::string file(name);
  // O_NONBLOCK: a FIFO planted under the name must not hang the program.
  CFileHandle fd(
      ::openat(dir.Get(), file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) return false;
  struct stat st {};
  // Checked on the open descriptor, so the file examined is the one written. Emptying waits until
  // after this check, which is why the open has no O_TRUNC.
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int flags = ::fcntl(fd.Get(), F_GETFL);
  // Only the open needed O_NONBLOCK; it is cleared, other flags kept, before WriteAll runs.
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  if (::ftruncate(fd.Get(), 0) != 0) return false;
  return WriteAll(fd.Get(), content);
}

SendResult SendPathsToPlayer(const CPlayerContext& context, PlayerKind kind,
                             const std::vector<std::string>& entryPaths) {
  std::string verb;
  std::string oneFileMessage;
  std::string severalFilesMessage;
  if (kind == PlayerKind::Play) {
    verb = context.strCommandPlay;
    oneFileMessage = ReplaceArg1(context.strings.Get(IDS_PLAYER_NO_ASSOCIATION), verb);
    severalFilesMessage = context.strings.Get(IDS_PLAYER_NEEDS_M3U);
  } else if (kind == PlayerKind::Enqueue) {
    verb = context.strCommandEnqueue;
    oneFileMessage = ReplaceArg1(context.strings.Get(IDS_PLAYER_VERB_UNSUPPORTED), verb);
    severalFilesMessage = oneFileMessage;
  } else {
    return SendResult::Ignored;
  }

  std::string content;
  for (const std::string& path : entryPaths) {
    content += path;
    content += '\n';
  }
  std::string folder = context.strPrivateFolder.empty() ? DefaultPrivateFolder() : context.strPrivateFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  bool folderSafe = false;
  // The result is dropped on purpose of the flow below: only `folderSafe` matters there.
  WritePrivateFile(folder, kTemporaryPlaylistName, content, &folderSafe);

  if (entryPaths.size() == 1) {
    const std::string& target = entryPaths.front();
    // stat follows links, so a dangling symbolic link counts as missing.
    if (!Exists(target) && !IsUrl(target)) {
      bool refresh =
          context.reporter.AskYesNo(ReplaceArg1(context.strings.Get(IDS_PLAYER_FILE_NOT_FOUND), target));
      return refresh ? SendResult::FileMissingRefresh : SendResult::FileMissing;
    }
    if (context.launcher.CarryOutVerb(verb, target)) return SendResult::Launched;
    context.reporter.ShowMessage(oneFileMessage, IReporter::Icon::Warning);
    return SendResult::LaunchFailed;
  }

  std::string playlist = folder + "/" + std::string(kTemporaryPlaylistName);
  // An empty list also arrives here, with an empty playlist.
  if (folderSafe && context.launcher.CarryOutVerb(verb, playlist)) return SendResult::Launched;
  context.reporter.ShowMessage(severalFilesMessage, IReporter::Icon::Warning);
  return SendResult::LaunchFailed;
}

SendResult SendToPlayer(const CPlayerContext& context, PlayerKind kind,
                        const std::vector<const CAudioFile*>& files) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const CAudioFile* file : files) {
    // Null records are skipped, so two entries with one null are sent as a single file.
    if (file != nullptr) paths.push_back(file->GetEntryPath());
  }
  return SendPathsToPlayer(context, kind, paths);
}
