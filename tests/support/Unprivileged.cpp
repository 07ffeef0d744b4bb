/*
 * Runs a test body in a forked child that file permissions bind, and brings the text it returns
 * back to the parent through a pipe. How far the child got travels separately, in its exit status,
 * which the parent turns into bRan or a reason in strWhy. The pipe is read to its end before the
 * child is waited for: with the order reversed, an output larger than the pipe's buffer would
 * leave each process waiting for the other. The table form joins the texts of its cases into one
 * such output and splits it again.
 */
#include "support/Unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace test_support {

namespace {

constexpr uid_t kNobody = 65534;

// Exit codes of a child that did not get to the body.
constexpr int kCannotDrop = 90;
// Both codes differ from 0, output written whole, and from 1, a failed write to the pipe.
constexpr int kCannotReach = 91;

// lchown() changes a symbolic link itself and not its target, so a link that leads out of the
// folder leaves the file there with its owner.
void GiveToNobody(const std::string& folder) {
  std::error_code ec;
  ::lchown(folder.c_str(), kNobody, kNobody);
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    ::lchown(it->path().c_str(), kNobody, kNobody);
  }
}

}  // namespace

CUnprivilegedRun RunUnprivileged(const std::string& folder, const std::function<std::string()>& body) {
  CUnprivilegedRun run;
  const bool root = ::geteuid() == 0;
  if (root) GiveToNobody(folder);
  int pipeFds[2];
  // Close-on-exec keeps a program started by the body from holding the write end open, which would
  // keep the parent's read loop waiting.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    run.strWhy = "no pipe";
    return run;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    // The group first: once the user is dropped it can no longer be changed.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(kCannotDrop);
    // access() checks the real user, which setuid() called by root has changed along with the
    // effective one.
    if (::access(folder.c_str(), X_OK) != 0) ::_exit(kCannotReach);
    const std::string output = body();
    // One write() may take just a part of a long output, so the rest is sent from where it
    // stopped.
    for (std::size_t done = 0; done < output.size();) {
      const ssize_t n = ::write(pipeFds[1], output.data() + done, output.size() - done);
      if (n <= 0) ::_exit(1);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);  // no exit handlers, no leak check: the parent's state is not the child's
  }
  ::close(pipeFds[1]);
  if (pid < 0) {
    ::close(pipeFds[0]);
    run.strWhy = "no child process";
    return run;
  }
  char buffer[4096];
  // read() returns 0 once no write end is open, which is why the parent closed its own before this
  // loop.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    run.strOutput.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    run.strWhy = "the child did not finish";
  } else if (WEXITSTATUS(status) == kCannotDrop) {
    run.strWhy = "root could not become the user nobody (65534)";
  } else if (WEXITSTATUS(status) == kCannotReach) {
    run.strWhy = "the user running the check cannot reach " + folder;
  } else if (WEXITSTATUS(status) != 0) {
    run.strWhy = "the child failed with status " + std::to_string(WEXITSTATUS(status));
  } else {
    run.bRan = true;
  }
  return run;
}

std::vector<std::string> RunCasesUnprivileged(const std::string& folder, std::size_t count,
                                              const std::function<std::string(std::size_t)>& body,
                                              std::string& why) {
  // Ends each text rather than standing between two, so empty texts count: "a" and "" travel as a,
  // 0x1f, 0x1f and come back as two outcomes. A text that held this character would come back as
  // two.
  constexpr char kEnd = '\x1f';
  const CUnprivilegedRun run = RunUnprivileged(folder, [&] {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += body(i) + kEnd;
    return out;
  });
  std::vector<std::string> outcomes;
  why = run.strWhy;
  if (!run.bRan) return outcomes;
  for (std::size_t at = 0, end; (end = run.strOutput.find(kEnd, at)) != std::string::npos; at = end + 1)
    outcomes.push_back(run.strOutput.substr(at, end - at));
  return outcomes;
}

}  // namespace test_support
