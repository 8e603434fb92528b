// Runs the built `kivomar` program (KIVOMAR_BIN) as its own process, with every folder it uses in a
// private home: the end-to-end tests of its command-line modes share it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

struct ProgramOutcome {
  int status = -1;                 // the exit status, or 128 + the signal that ended it
  std::string out;                 // standard output
  std::vector<std::string> lines;  // its complete lines
};

// Variables set for one run on top of the home's; none unsets the variable.
using ProgramEnv = std::map<std::string, std::optional<std::string>>;

inline std::filesystem::path programDataDir(const std::filesystem::path& home) {
  return home / "data" / "app.kivomar.desktop";
}

// Lays `home` out as the program expects it: resources/dictionaries (the program's resources
// folder, empty), the data folder, and a runtime folder only its owner may enter.
inline void prepareProgramHome(const std::filesystem::path& home) {
  namespace fs = std::filesystem;
  fs::create_directories(home / "resources" / "dictionaries");
  fs::create_directories(programDataDir(home));
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
}

// Runs the program with `args`: HOME, the XDG folders and the resources in `home`, the log at
// "error", no X display; then `env`. Returns once it has ended.
inline ProgramOutcome runProgram(const std::filesystem::path& home, const std::vector<std::string>& args,
                                 const ProgramEnv& env = {}) {
  ProgramOutcome o;
  int out[2];
  if (pipe(out) != 0) return o;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    setenv("KIVOMAR_RESOURCES", (home / "resources").c_str(), 1);
    setenv("KIVOMAR_LOG", "error", 1);
    unsetenv("DISPLAY");
    for (const auto& [name, value] : env) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::vector<char*> argv{const_cast<char*>(KIVOMAR_BIN)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KIVOMAR_BIN, argv.data());
    _exit(127);
  }
  close(out[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) o.out.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  for (size_t s = 0, e; (e = o.out.find('\n', s)) != std::string::npos; s = e + 1) o.lines.push_back(o.out.substr(s, e - s));
  return o;
}

}  // namespace kvtest
