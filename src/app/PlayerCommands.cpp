/*
 * Hands catalogue entries to a player by carrying out a configured verb on a path. Records become
 * entry paths, the paths are written to a playlist in a folder private to the user, and then
 * either the single entry or that playlist goes to the launcher. The folder is opened and checked
 * before anything is written, and its verdict travels back so that several entries are launched
 * only from a folder that passed. Failures are shown through the context's reporter and returned
 * as a SendResult.
 */
#include "app/PlayerCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "audio/AudioFile.h"

namespace {

// Owns one descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice; a negative value means the open failed and nothing is closed.
class CFd {
public:
  explicit CFd(int fd) : m_fd(fd) {}
  ~CFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return m_fd; }
  bool Valid() const { return m_fd >= 0; }

private:
  int m_fd;
};

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // A signal that arrives before any byte is written is no failure, so the same bytes are
      // tried again.
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take fewer bytes than asked: with 4 of 10 taken, the loop goes on with the last
    // 6.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Splits "/a/b/c" into "/a/b" and "c"; a name without a folder has the current folder.
void SplitFolder(const std::string& folder, std::string* parent, std::string* name) {
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // "/a" splits at position 0 into "/" and "a"; "/" itself leaves an empty name, which
  // OpenPrivateFolder refuses.
  std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) {
    *parent = ".";
    *name = trimmed;
  } else {
    *parent = slash == 0 ? "/" : trimmed.substr(0, slash);
    *name = trimmed.substr(slash + 1);
  }
}

// Opens `folder` as the user's private folder: created with mode 0700 when absent; refused when
// it is a symbolic link or someone else's; its mode is narrowed to 0700 when it is ours.
int OpenPrivateFolder(const std::string& folder) {
  std::string parent, name;
  SplitFolder(folder, &parent, &name);
  if (name.empty() || name == "." || name == "..") return -1;
  CFd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd.Valid()) return -1;
  // An existing entry is accepted here whatever it is; the open and the checks below decide
  // whether it will do.
  if (::mkdirat(parentFd.Get(), name.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  int fd = ::openat(parentFd.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  // The checks look at the open descriptor, not the path, so they hold for the very folder the
  // caller goes on to use. Mode 0755 has group and other bits (055) and is narrowed; a failed
  // fchmod refuses the folder.
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
    ::close(fd);
    return -1;
  }
  // The caller takes ownership of the descriptor.
  return fd;
}

bool StartsWithHttp(std::string_view text) {
  return text.substr(0, 7) == "http://";
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// A runtime folder "/run/user/1000/" gives "/run/user/1000/melodrome". Otherwise the user id goes
// into the name, since a temporary folder may be shared: "/tmp/melodrome-1000".
std::string DefaultPrivateFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string folder = runtime;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder == "/" ? "/melodrome" : folder + "/melodrome";
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base != "/") base += '/';
  return base + "melodrome-" + std::to_string(::geteuid());
}

bool WritePrivateFile(const std::string& folder, std::string_view name, std::string_view content,
                      bool* folderSafe) {
  CFd dir(OpenPrivateFolder(folder));
  // Set before the file is touched, so a caller can tell a refused folder from a failed write.
  if (folderSafe != nullptr) *folderSafe = dir.Valid();
  if (!dir.Valid()) return false;
  std::string file(name);
  // O_NONBLOCK: a FIFO planted under the name must not hang the program.
  CFd fd(::openat(dir.Get(), file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd.Valid()) return false;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int flags = ::fcntl(fd.Get(), F_GETFL);
  // Non-blocking mode served only the open; the writes should wait as usual.
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  // Emptied only now, once the target is known to be a regular file.
  if (::ftruncate(fd.Get(), 0) != 0) return false;
  return WriteAll(fd.Get(), content);
}

SendResult SendPathsToPlayer(const CPlayerContext& context, int kind,
                             const std::vector<std::string>& entryPaths) {
  std::string verb;
  std::string oneFileMessage;
  std::string severalFilesMessage;
  if (kind == static_cast<int>(PlayerKind::Play)) {
    verb = context.strCommandPlay;
    oneFileMessage = ReplaceArg1(context.strings.Get(IDS_PLAYER_NO_ASSOCIATION), verb);
    severalFilesMessage = context.strings.Get(IDS_PLAYER_NEEDS_M3U);
  } else if (kind == static_cast<int>(PlayerKind::Enqueue)) {
    verb = context.strCommandEnqueue;
    oneFileMessage = ReplaceArg1(context.strings.Get(IDS_PLAYER_VERB_UNSUPPORTED), verb);
    severalFilesMessage = oneFileMessage;
  } else {
    // An unknown kind leaves before the playlist is written.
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
  // Written for a single entry too, although that one is launched by its own path.
  WritePrivateFile(folder, kTemporaryPlaylistName, content, &folderSafe);

  if (entryPaths.size() == 1) {
    const std::string& target = entryPaths.front();
    if (!Exists(target) && !StartsWithHttp(target)) {
      bool refresh =
          context.reporter.AskYesNo(ReplaceArg1(context.strings.Get(IDS_PLAYER_FILE_NOT_FOUND), target));
      // The answer is only passed on; nothing is refreshed here.
      return refresh ? SendResult::FileMissingRefresh : SendResult::FileMissing;
    }
    if (context.launcher.CarryOutVerb(verb, target)) return SendResult::Launched;
    context.reporter.ShowMessage(oneFileMessage, IReporter::Icon::Warning);
    return SendResult::LaunchFailed;
  }

  std::string playlist = folder + "/" + std::string(kTemporaryPlaylistName);
  // A refused folder skips the launch and goes straight to the message.
  if (folderSafe && context.launcher.CarryOutVerb(verb, playlist)) return SendResult::Launched;
  context.reporter.ShowMessage(severalFilesMessage, IReporter::Icon::Warning);
  return SendResult::LaunchFailed;
}

SendResult SendToPlayer(const CPlayerContext& context, int kind,
                        const std::vector<const CAudioFile*>& files) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const CAudioFile* file : files) {
    // Null records are dropped before counting, so two files with one null are sent as a single
    // entry.
    if (file != nullptr) paths.push_back(file->GetEntryPath());
  }
  return SendPathsToPlayer(context, kind, paths);
}
