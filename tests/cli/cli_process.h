// Runs the built netgarner-cli as a child process with its output captured: to its end (Run), or
// started and watched while it runs, e.g. to send it SIGINT (CliProcess).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace cli_test {

#ifndef NG_CLI_PATH
#error "NG_CLI_PATH must name the netgarner-cli program"
#endif
inline constexpr const char* kCliPath = NG_CLI_PATH;

// Owns one child process and the thread that collects its output. The constructor starts both,
// Wait reaps the child and joins the thread, and the destructor does the same by force if nobody
// waited. m_mutex guards the two texts, which the thread appends to while the test may read them.
class CliProcess {
 public:
  // The child's environment is this process's with the given variables set (an empty value
  // removes one).
  CliProcess(const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env = {}) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The child carries out these actions in the order they were added, so the pipe ends must be
    // duplicated before the originals are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);

    std::vector<std::string> argStrings{kCliPath};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into argStrings, so that vector must be complete before the first pointer is
    // taken; growing it later could move the texts. The same holds for envStrings and envp.
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    // A map keeps one value per name, so a given variable replaces the inherited one instead of
    // standing beside it.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
      if (v.empty()) {
        vars.erase(k);
      } else {
        vars[k] = v;
      }
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    const int rc = posix_spawn(&m_pid, kCliPath, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A pipe reports its end only when every write end is closed. If the parent kept its copies,
    // Drain would never finish and the join in Wait would hang.
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
      m_pid = -1;
      close(out[0]);
      close(err[0]);
      return;
    }
    // Reading must start while the child runs: a child that fills a pipe nobody empties blocks,
    // and Wait would then never return.
    m_reader = std::thread([this, o = out[0], e = err[0]] { Drain(o, e); });
  }
  ~CliProcess() {
    // A test that stops early must not leave the child running. SIGKILL cannot be caught, so the
    // Wait that follows comes to an end.
    if (m_pid > 0 && !m_waited) {
      kill(m_pid, SIGKILL);
      Wait();
    }
    if (m_reader.joinable()) m_reader.join();
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  bool Started() const { return m_pid > 0; }
  void Signal(int sig) const {
    // Once the child has been reaped, the system may give its id to another process, so no signal
    // is sent any more.
    if (m_pid > 0 && !m_waited) kill(m_pid, sig);
  }
  // The exit code, or 128 + the signal that ended it; -1 when it could not be started.
  int Wait() {
    if (m_pid <= 0) return -1;
    if (!m_waited) {
      int status = 0;
      while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
      }
      // A child ended by SIGINT, signal 2, gives 130, as a shell would report it.
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      m_waited = true;
      // The join makes the output complete: after Wait, Out and Err hold everything that was read
      // up to the end of both pipes.
      if (m_reader.joinable()) m_reader.join();
    }
    return m_status;
  }
  // Before Wait this is a copy of what has arrived so far, so a test can poll it for a line.
  std::string Out() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_out;
  }
  std::string Err() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_err;
  }

 private:
  void Drain(int out, int err) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        // poll skips a negative descriptor, which is how a finished pipe is marked. A hang-up is
        // also answered by reading, because data may still be left in the pipe.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          std::lock_guard<std::mutex> lock(m_mutex);
          (i == 0 ? m_out : m_err).append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          // A read of 0 bytes is the end of this pipe. An interrupted read is simply tried again
          // in the next round.
          close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        }
      }
    }
  }

  pid_t m_pid = -1;
  bool m_waited = false;
  int m_status = -1;
  std::thread m_reader;
  mutable std::mutex m_mutex;
  std::string m_out, m_err;
};

struct CliResult {
  int code;
  std::string out;
  std::string err;
};

inline CliResult Run(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}) {
  CliProcess process(args, env);
  // Wait must come before Out and Err, or the texts could be cut short.
  const int code = process.Wait();
  return {code, process.Out(), process.Err()};
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  // "a\n\nb\n" gives "a", "" and "b": empty lines are kept, the final line end adds none, and a
  // last line without one still counts.
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

}  // namespace cli_test
