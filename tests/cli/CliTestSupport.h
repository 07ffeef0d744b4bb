#pragma once

// Runs the built melodrome-cli in a child process over files made in a private temporary folder.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/Mp3Bytes.h"

extern char** environ;

namespace clitest {

struct Result {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

using test_support::ReadFile;
using test_support::WriteFile;

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A small valid MPEG-1 Layer III file: `frames` frames of 128 kbit/s, 44.1 kHz, stereo (417 bytes
// each, silent), then an ID3v1 tag with the given fields.
inline std::string MakeMp3(const std::string& title, const std::string& artist, const std::string& album,
                           const std::string& year = "", const std::string& comment = "",
                           std::uint8_t genre = 255, int frames = 8) {
  return test_support::Mp3Bytes(title, artist, album, year, comment, genre, frames);
}

// The 128 bytes of the ID3v1 tag at the end of the file at `path`.
inline std::string TagOf(const std::string& path) {
  const std::string bytes = ReadFile(path);
  return bytes.size() < 128 ? std::string() : bytes.substr(bytes.size() - 128);
}
// A field of a tag block, without its padding.
inline std::string TagField(const std::string& tag, std::size_t offset, std::size_t size) {
  std::string text = tag.substr(offset, size);
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Runs melodrome-cli with `args` in the folder `cwd`; its environment points the settings, the
// cache folder, the private runtime folder and the home folder into `home`, so no run touches the
// user's own files. With `stderrTerminal` its standard error is a pseudo-terminal. A
// `fileSizeLimit` (bytes, 0 for none) makes every write past that size fail as on a full disk.
inline Result Run(const std::vector<std::string>& args, const std::string& cwd, const std::string& home,
                  bool stderrTerminal = false, rlim_t fileSizeLimit = 0) {
  Result result;
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (stderrTerminal) {
    if (::openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0) return result;
    ::fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(errPipe[1], F_SETFD, FD_CLOEXEC);
  } else if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    return result;
  }

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.starts_with("HOME=") || entry.starts_with("XDG_CACHE_HOME=") ||
        entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("XDG_RUNTIME_DIR=") ||
        entry.starts_with("MELODROME_INI="))
      continue;
    env.push_back(entry);
  }
  env.push_back("HOME=" + home);
  env.push_back("XDG_CACHE_HOME=" + home + "/.cache");
  env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
  env.push_back("MELODROME_INI=" + home + "/unused.ini");
  // The cache locks go to the private folder there.
  ::mkdir((home + "/run").c_str(), 0700);
  env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStrings{MELODROME_CLI};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // fork and exec rather than posix_spawn, so that the child can change folder first; the child
  // makes only async-signal-safe calls.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, 0);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    if (fileSizeLimit != 0) {
      // The write then fails with EFBIG instead of the process being stopped.
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && ::poll(fds, 2, 30000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace clitest
