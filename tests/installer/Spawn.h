#pragma once

#include <glib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace setup_test {

struct CProgramRun {
  int m_nStatus = -1;  // the exit status, -1 when it did not start or end normally
  std::string m_strOut, m_strErr;
};

// Runs `argv` (found on PATH) to its end, in `environment` ("NAME=value" each) when it is given.
inline CProgramRun RunProgram(std::vector<std::string> argv,
                              const std::vector<std::string>* environment = nullptr) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> envCopy = environment ? *environment : std::vector<std::string>();
  std::vector<char*> envp;
  for (std::string& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  CProgramRun run;
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = -1;
  if (g_spawn_sync(nullptr, args.data(), environment ? envp.data() : nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                   nullptr, &out, &err, &status, nullptr)) {
    run.m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.m_strOut = out ? out : "";
    run.m_strErr = err ? err : "";
  }
  g_free(out);
  g_free(err);
  return run;
}

}  // namespace setup_test
