#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// What a body run by RunUnprivileged gave back.
struct CUnprivilegedRun {
  bool bRan = false;      // the child reached the folder as an unprivileged user and finished
  std::string strWhy;     // why it did not, when it did not
  std::string strOutput;  // what the body returned
};

// Runs `body` in a child process that file permissions bind. Root ignores the mode bits, so a
// root process first gives `folder` and everything in it to the user and group "nobody" (65534),
// for good, and its child becomes that user before calling `body`; any other user's child runs as
// it is. The body runs after fork: it must not use the test's assertions, only return what it saw.
CUnprivilegedRun RunUnprivileged(const std::string& folder, const std::function<std::string()>& body);

// RunUnprivileged for a table of `count` cases, all in one child: body(i) returns what case i
// saw. The texts come back in case order; an empty list, with `why` set, when the child did not
// run.
std::vector<std::string> RunCasesUnprivileged(const std::string& folder, std::size_t count,
                                              const std::function<std::string(std::size_t)>& body,
                                              std::string& why);

}  // namespace test_support
