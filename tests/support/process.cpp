#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace szl::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  int read_end = -1;
  int write_end = -1;
};

Pipe MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
  return {fds[0], fds[1]};
}

// A one-way channel whose reads give back one write each.
Pipe MakeRecordPipe() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
    throw std::runtime_error(std::string("socketpair: ") + strerror(errno));
  shutdown(fds[0], SHUT_WR);
  return {fds[0], fds[1]};
}

// fork + exec with standard input from /dev/null and stdout/stderr into the two pipes.
int Spawn(const std::vector<std::string>& argv, const std::string& working_dir, Pipe& out,
          Pipe& err) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out.write_end, 1);
    dup2(err.write_end, 2);
    if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    const char msg[] = "exec failed\n";
    (void)!write(2, msg, sizeof msg - 1);
    _exit(127);
  }
  close(out.write_end);
  close(err.write_end);
  return pid;
}

void Decode(int status, int& exit_code, int& signal_number) {
  if (WIFEXITED(status)) {
    exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit_code = -1;
    signal_number = WTERMSIG(status);
  }
}

// Reads what is available on fd into `into`; false at end of file.
bool Drain(int fd, std::string& into) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  Pipe out = options.record_writes ? MakeRecordPipe() : MakePipe();
  Pipe err = MakePipe();
  ProcessResult result;
  const auto started = Clock::now();
  pid_t pid = Spawn(argv, options.working_dir, out, err);
  auto deadline = started + options.timeout;
  auto terminate_at = started + options.terminate_after;
  bool terminate = options.terminate_after.count() > 0;
  pollfd fds[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    auto until = terminate ? std::min(deadline, terminate_at) : deadline;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0 && terminate) {
      kill(pid, SIGTERM);
      terminate = false;
      continue;
    }
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    int n = poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) break;
    for (auto& p : fds) {
      if (p.fd >= 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
        const size_t before = result.out.size();
        const bool open = Drain(p.fd, &p == &fds[0] ? result.out : result.err);
        if (options.record_writes && &p == &fds[0] && result.out.size() > before)
          result.out_writes.push_back(result.out.substr(before));
        if (!open) {
          close(p.fd);
          p.fd = -1;
          --open_fds;
        }
      }
    }
  }
  for (auto& p : fds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Decode(status, result.exit_code, result.signal);
  return result;
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

bool BackgroundProcess::Start(const std::vector<std::string>& argv,
                              std::chrono::milliseconds timeout, std::string& first_line,
                              std::string& err) {
  Pipe out = MakePipe();
  Pipe errp = MakePipe();
  pid_ = Spawn(argv, {}, out, errp);
  out_fd_ = out.read_end;
  err_fd_ = errp.read_end;
  auto deadline = Clock::now() + timeout;
  std::string got;
  while (got.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{out_fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0 ||
        !Drain(out_fd_, got)) {
      // Stop closes the pipes: what the child wrote to standard error is read after it ended
      // and before that.
      const int err_fd = std::exchange(err_fd_, -1);
      Stop();
      std::string e;
      while (Drain(err_fd, e) && e.size() < 65536) {
      }
      close(err_fd);
      err = e;
      return false;
    }
  }
  first_line = got.substr(0, got.find('\n'));
  return true;
}

int BackgroundProcess::Stop() {
  int exit_code = -1;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // A server that does not stop within 5 s is killed.
    for (int i = 0; i < 500; ++i) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (i == 499) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      usleep(10000);
    }
    int sig = 0;
    Decode(status, exit_code, sig);
    pid_ = -1;
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
  out_fd_ = err_fd_ = -1;
  return exit_code;
}

std::chrono::steady_clock::duration WallTimeOf(const std::function<ProcessResult()>& run,
                                               ProcessResult* result) {
  const auto started = std::chrono::steady_clock::now();
  ProcessResult r = run();
  const auto took = std::chrono::steady_clock::now() - started;
  if (result) *result = std::move(r);
  return took;
}

}  // namespace szl::test
