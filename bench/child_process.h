// Running part of a benchmark in a child process of its own, so that its memory and its time are
// its own: the child writes its figures to a pipe, the parent reads them whole and waits for it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <expected>
#include <functional>
#include <string>

// Forks; the child runs `child` with the write end of a pipe (it may exec, or write and return, and
// then exits 0). Returns everything the child wrote, or why not: "pipe", "fork", or "failed" when
// the child did not exit with status 0.
inline std::expected<std::string, std::string> output_of_child(const std::function<void(int out_fd)>& child) {
  int fds[2];
  if (pipe(fds) != 0) return std::unexpected("pipe");
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return std::unexpected("fork");
  if (pid == 0) {
    close(fds[0]);
    child(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected("failed");
  return out;
}
