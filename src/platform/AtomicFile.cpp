#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/Directory.h"
#include "platform/FileIo.h"

namespace {

std::atomic<AtomicWriteHook> g_hook{nullptr};
std::atomic<bool> g_bNamedTemporaries{false};

void Step(AtomicWriteStep step) {
  if (AtomicWriteHook hook = g_hook.load()) hook(step);
}

// The process umask without changing it (umask() would, for a moment, for every thread).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

// The file `path` names once symbolic links are followed (the file a replacement replaces),
// split into its folder and its name. False when a link cannot be resolved.
bool ResolveTarget(const std::string& path, std::string& target, std::string& folder, std::string& name) {
  target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return false;
    target = resolved;
    std::free(resolved);
  }
  const std::size_t slash = target.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  name = slash == std::string::npos ? target : target.substr(slash + 1);
  return true;
}

// The temporaries of `name` are its name behind a dot (hidden), cut so that the whole stays
// within the longest name a folder takes, and a dot; six letters or digits follow.
std::string TemporaryStem(const std::string& name) {
  return "." + name.substr(0, 200) + ".";
}

std::string RandomSuffix() {
  unsigned char raw[kSuffixLength];
  if (::getrandom(raw, sizeof raw, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof raw)) {
    // No entropy yet (early boot): the clock and the process make a name that the link's own
    // EEXIST check keeps unique anyway.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) * 2654435761u ^
                             static_cast<unsigned long long>(::getpid()) << 20 ^
                             static_cast<unsigned long long>(now.tv_sec);
    for (unsigned char& c : raw) {
      c = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  std::string suffix;
  for (unsigned char c : raw) suffix += kNameCharacters[c % kNameCharacters.size()];
  return suffix;
}

// Gives the nameless file open on `fd` the name `path`; false (errno EEXIST when the name is
// taken) otherwise.
bool LinkNameless(int fd, const std::string& path) {
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  // Without /proc the descriptor itself can be linked, by a process allowed to (CAP_DAC_READ_SEARCH).
  const int procError = errno;
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno != EEXIST) errno = procError;
  return false;
}

enum class Outcome { Done, Failed, Unsupported };

bool WritePieces(int fd, std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    if (!WriteAll(fd, piece)) return false;
  }
  return true;
}

bool Sync(int fd, FileSync sync) {
  return sync == FileSync::NotSynced || ::fsync(fd) == 0;
}

// The written file's times: its modification time `modified` (null: the write's), its access time
// now.
bool SetTimes(int fd, const timespec* modified) {
  if (!modified) return true;
  const timespec times[2] = {{0, UTIME_NOW}, *modified};
  return ::futimens(fd, times) == 0;
}

// Puts the temporary `temp` in the place of the file `target`. A file not synced swaps places
// with the old one, which is then removed under the temporary name: ext4 writes out the new
// file's data within a rename over an existing file (its guard for programs that do not sync),
// which for a cache of a few megabytes costs far more than the write itself. A crash between
// the two steps leaves the old file under the temporary name (RemoveStaleTemporaries).
bool PutInPlace(const std::string& temp, const std::string& target, FileSync sync) {
  if (sync == FileSync::NotSynced &&
      ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    // What stood under the name was checked to be a regular file; one put there since (a folder)
    // gets its place back, as a rename would have refused to replace it.
    struct stat st {};
    if (::lstat(temp.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return false;
    }
    ::unlink(temp.c_str());
    return true;
  }
  return ::rename(temp.c_str(), target.c_str()) == 0;
}

// The replacement through a nameless file. Unsupported (nothing written anywhere) when the file
// system makes no nameless files or they cannot be linked here.
Outcome ReplaceThroughNameless(const std::string& target, const std::string& folder, const std::string& name,
                               mode_t mode, bool exists, std::span<const std::string_view> bytes,
                               FileSync sync, const timespec* modified) {
  if (g_bNamedTemporaries.load()) return Outcome::Unsupported;
  CFileHandle file(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!file)
    return errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT ? Outcome::Failed
                                                                                   : Outcome::Unsupported;
  if (::fchmod(file.Get(), mode) != 0 || !WritePieces(file.Get(), bytes) || !SetTimes(file.Get(), modified) ||
      !Sync(file.Get(), sync))
    return Outcome::Failed;
  Step(AtomicWriteStep::Written);
  // A new file takes its own name at once: nothing is ever left under another one.
  if (!exists) {
    if (LinkNameless(file.Get(), target)) return Outcome::Done;
    if (errno != EEXIST) return errno == ENOENT || errno == EPERM ? Outcome::Unsupported : Outcome::Failed;
  }
  // The old file can only be replaced by a rename: the nameless file gets a name beside it first,
  // and from that link to the rename a crash would leave it there (RemoveStaleTemporaries).
  const std::string stem = JoinPath(folder, TemporaryStem(name));
  std::string temp;
  for (int attempt = 0;; ++attempt) {
    temp = stem + RandomSuffix();
    if (LinkNameless(file.Get(), temp)) break;
    if (errno != EEXIST) return errno == ENOENT || errno == EPERM ? Outcome::Unsupported : Outcome::Failed;
    if (attempt == 100) return Outcome::Failed;
  }
  file.Close();
  Step(AtomicWriteStep::Named);
  if (PutInPlace(temp, target, sync)) return Outcome::Done;
  const int error = errno;
  ::unlink(temp.c_str());
  errno = error;
  return Outcome::Failed;
}

// The replacement through a named temporary, for file systems without nameless files.
bool ReplaceThroughNamed(const std::string& target, const std::string& folder, const std::string& name,
                         mode_t mode, std::span<const std::string_view> bytes, FileSync sync,
                         const timespec* modified) {
  std::string temp = JoinPath(folder, TemporaryStem(name)) + "XXXXXX";
  CFileHandle file(::mkostemp(temp.data(), O_CLOEXEC));
  if (!file) return false;
  bool ok = ::fchmod(file.Get(), mode) == 0 && WritePieces(file.Get(), bytes) &&
            SetTimes(file.Get(), modified) && Sync(file.Get(), sync);
  if (ok) Step(AtomicWriteStep::Written);
  ok = file.Close() && ok;
  if (ok) Step(AtomicWriteStep::Named);
  if (ok && PutInPlace(temp, target, sync)) return true;
  const int error = errno;
  ::unlink(temp.c_str());
  errno = error;
  return false;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, FileSync sync) {
  return ReplaceFileAtomically(path, std::span<const std::string_view>(&bytes, 1), sync);
}

bool ReplaceFileAtomically(const std::string& path, std::span<const std::string_view> bytes, FileSync sync,
                           const timespec* modified) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  std::string target, folder, name;
  if (!ResolveTarget(path, target, folder, name)) return false;

  mode_t mode = 0666 & ~CurrentUmask();
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return false;
    }
    mode = st.st_mode & 07777;
  }
  const Outcome outcome = ReplaceThroughNameless(target, folder, name, mode, exists, bytes, sync, modified);
  if (outcome != Outcome::Unsupported) return outcome == Outcome::Done;
  return ReplaceThroughNamed(target, folder, name, mode, bytes, sync, modified);
}

void RemoveStaleTemporaries(const std::string& path) {
  std::string target, folder, name;
  if (!ResolveTarget(path, target, folder, name)) return;
  const std::string stem = TemporaryStem(name);
  std::vector<CDirEntry> entries;
  if (!ListDirectory(folder, entries)) return;
  for (const CDirEntry& entry : entries) {
    const std::string& candidate = entry.m_strName;
    if (!entry.m_bRegular || candidate.size() != stem.size() + kSuffixLength ||
        !candidate.starts_with(stem) ||
        candidate.find_first_not_of(kNameCharacters, stem.size()) != std::string::npos)
      continue;
    const std::string full = JoinPath(folder, candidate);
    struct stat st {};
    // Only a file of its own, not a link that happens to carry the name.
    if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
  }
}

void SetAtomicWriteHookForTesting(AtomicWriteHook hook, bool namedTemporaries) {
  g_hook.store(hook);
  g_bNamedTemporaries.store(namedTemporaries);
}
