/*
 * Looks programs up in PATH and runs one as a child process over two pipes. RunProgram spawns the
 * child on the far ends of the pipes, moves bytes in a poll loop until the child's output ends,
 * then reaps it and turns its exit status into the result. The output is cleared on entry and may
 * hold partial data after a failure; the error text is set only on failure.
 */
#include "compat/win32/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace lark_win32 {

bool FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The <= lets an empty last element count: for "/bin:" the second round starts at 5, the
  // string's size, and looks in ".".
  for (size_t start = 0; start <= dirs.size();) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(start, colon - start);
    if (dir.empty()) dir = ".";
    struct stat st;
    const std::string file = dir + "/" + name;
    // A directory can pass the execute check too, so the file type is tested as well.
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

bool RunProgram(const std::vector<std::string>& argv, const std::string& input, std::vector<uint8_t>& output,
                std::string& error) {
  output.clear();
  // A child that exits before it read its input must not end this process.
  std::signal(SIGPIPE, SIG_IGN);
  if (argv.empty()) {
    error = "no program";
    return false;
  }
  int in[2], out[2];
  // Close-on-exec keeps the parent's pipe ends out of the child. With its own copy of in[1] the
  // child would never see the end of its input.
  if (pipe2(in, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    close(in[0]), close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // While this process holds the write end, read on out[0] cannot report the end of the output.
  close(out[1]);
  if (rc != 0) {
    close(in[1]), close(out[0]);
    error = "cannot run " + argv[0] + ": " + std::strerror(rc);
    return false;
  }
  // Feed the input and drain the output together, so that neither pipe can fill up and stall the child.
  size_t written = 0;
  int inFd = in[1];
  if (input.empty()) close(inFd), inFd = -1;
  uint8_t buffer[65536];
  bool open = true;
  while (open) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    if (poll(fds, inFd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += size_t(n);
      // A failed write, as when the child stops reading early, just ends the feeding; the exit
      // code still decides the result.
      if (n < 0 || written == input.size()) close(inFd), inFd = -1;
    }
    // A hang-up can arrive without POLLIN, and it takes a read returning 0 to end the loop.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(out[0], buffer, sizeof(buffer));
      if (n > 0) output.insert(output.end(), buffer, buffer + n);
      else if (n == 0 || errno != EINTR) open = false;
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = argv[0] + " failed";
    return false;
  }
  return true;
}

}  // namespace lark_win32
