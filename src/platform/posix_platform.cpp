// The platform on POSIX systems. The system's path texts are in Windows form; PosixPathOf maps
// them to the file system, with the drive root SZL_DRIVE_ROOT fixed at build time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/fault.h"
#include "platform/platform.h"
#include "platform/posix_path.h"
#include "platform/stdout_buffer.h"

#ifndef SZL_DRIVE_ROOT
#define SZL_DRIVE_ROOT "/etc/szl-sensor/drives"
#endif

namespace szl {
namespace {

std::string NativePath(const std::string& path) { return PosixPathOf(path, SZL_DRIVE_ROOT); }

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

void WriteAll(int fd, std::string_view bytes, const char* what) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw TFault(std::string("cannot write ") + what + ": " + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// The owner of one file descriptor, as THandle is of a Windows handle: it closes what it holds
// when it goes, so that no path that gives up on a file closes it by hand. Moved, it leaves -1.
class TDescriptor {
 public:
  explicit TDescriptor(int fd) : fd_(fd) {}
  TDescriptor(TDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TDescriptor& operator=(TDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  ~TDescriptor() { Close(); }
  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(fd_, -1); }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

class TPosixFile final : public TByteSource {
 public:
  TPosixFile(TDescriptor fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  size_t Read(char* buffer, size_t capacity) override {
    for (;;) {
      ssize_t n = ::read(fd_.Get(), buffer, capacity);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) throw TFault(ErrnoText("cannot read", path_));
    }
  }
  bool SkipToLast(size_t count) override {
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0) throw TFault(ErrnoText("cannot read", path_));
    if (static_cast<uintmax_t>(st.st_size) <= count) return false;
    if (::lseek(fd_.Get(), -static_cast<off_t>(count), SEEK_END) < 0)
      throw TFault(ErrnoText("cannot read", path_));
    return true;
  }

 private:
  TDescriptor fd_;
  std::string path_;
};

class TPosixTextFile final : public TTextFile {
 public:
  TPosixTextFile(TDescriptor fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  void WriteLine(std::string_view text) override {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    WriteAll(fd_.Get(), line, path_.c_str());
  }

 private:
  TDescriptor fd_;
  std::string path_;
};

// Descriptors 0, 1 and 2 that the process was started without are taken by /dev/null opened for
// reading, so that no file the run opens later gets one of their numbers: a trace file in
// place of a closed standard output would receive the monitor output. A write to such a
// standard stream fails with EBADF, as it does on the closed descriptor.
void OccupyClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd`, since the lower ones are open by now.
    TDescriptor taken(::open("/dev/null", O_RDONLY));
    if (!taken.IsOpen()) {
      // Without /dev/null, the read end of a pipe does as well: writes to it fail alike.
      int ends[2];
      if (::pipe(ends) != 0) continue;
      TDescriptor write_end(ends[1]);
      taken = TDescriptor(ends[0]);
    }
    // Kept open as the standard descriptor; another number is copied there and closed.
    if (taken.Get() == fd) {
      taken.Release();
    } else {
      ::dup2(taken.Get(), fd);
    }
  }
}

int64_t MonotonicMilliseconds();

// Standard output or error as the run writes it. A write that would wait for a reader (a full
// pipe, a socket whose buffer is full) waits in poll instead, no longer than the deadline, on a
// descriptor that does not block: a socket is sent to with MSG_DONTWAIT; a pipe or FIFO is
// written through a descriptor of the stream's own, opened anew through /proc/self/fd, so that
// its O_NONBLOCK is set on an open file description nobody else shares (the server's pipe, or a
// descriptor the sensor inherited with other processes, keeps its flags); a descriptor that is
// non-blocking already is polled as it is. A file or a terminal is written as before: no reader
// holds that write up. Without /proc a pipe is written blocking, as before.
class TStandardStream {
 public:
  TStandardStream(int fd, const char* what) : fd_(fd), what_(what) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    if (S_ISSOCK(st.st_mode)) {
      socket_ = true;
    } else if (S_ISFIFO(st.st_mode)) {
      // Only a descriptor that was open for writing: the read end of a pipe that stands in for
      // a closed descriptor must go on failing.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) return;
      const std::string path = "/proc/self/fd/" + std::to_string(fd);
      own_ = TDescriptor(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
  }

  // Writes all bytes; the wait for a reader ends at `deadline` (a monotonic time in
  // milliseconds; -1: none).
  void Write(std::string_view bytes, int64_t deadline) {
    const int fd = own_.IsOpen() ? own_.Get() : fd_;
    while (!bytes.empty()) {
      const ssize_t n = socket_
                            ? ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                            : ::write(fd, bytes.data(), bytes.size());
      if (n >= 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) Fail(std::strerror(errno));
      WaitForRoom(fd, deadline);
    }
  }

 private:
  // The wait goes in slices of at most a second: Linux lets a poll end late by a thousandth of
  // its time-out (45 ms of 45 s), which the run's deadline is not to be overrun by.
  void WaitForRoom(int fd, int64_t deadline) {
    constexpr int64_t kSliceMs = 1000;
    for (;;) {
      const int64_t left =
          deadline < 0 ? -1 : std::max<int64_t>(0, deadline - MonotonicMilliseconds());
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left < 0 ? -1 : std::min(left, kSliceMs)));
      if (ready > 0) return;  // room, or an error that the next write reports
      if (ready == 0 && left <= kSliceMs) Fail("nobody read it by the run's deadline");
      if (ready < 0 && errno != EINTR) Fail(std::strerror(errno));
    }
  }
  [[noreturn]] void Fail(const char* why) const {
    throw TFault(std::string("cannot write ") + what_ + ": " + why);
  }

  int fd_;
  const char* what_;
  bool socket_ = false;
  TDescriptor own_{-1};
};

int64_t MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Clears O_NONBLOCK again once a descriptor is known to be a regular file.
void MakeBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

class TPosixPlatform final : public TPlatform {
 public:
  TPosixPlatform(int argc, char** argv) {
    OccupyClosedStandardDescriptors();
    stdout_ = TStandardStream(1, "standard output");
    stderr_ = TStandardStream(2, "standard error");
    // A monitoring server that stops reading makes the next write fail with EPIPE, which ends
    // the run as an I/O fault with its line on standard error, rather than killing the process.
    ::signal(SIGPIPE, SIG_IGN);
    // A file size limit (ulimit -f, as service managers set) makes the write past it fail with
    // EFBIG, which ends the run as a full disk does, rather than killing the process silently.
    ::signal(SIGXFSZ, SIG_IGN);
    for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
    std::string self = argc > 0 ? argv[0] : "szl-sensor";
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) self.assign(exe, static_cast<size_t>(n));
    program_ = self.substr(self.find_last_of('/') + 1);
  }
  std::vector<std::string> Arguments() override { return arguments_; }
  std::string ProgramFileName() override { return program_; }
  std::string CurrentDir() override {
    std::string dir(PATH_MAX, '\0');
    if (::getcwd(dir.data(), dir.size()) == nullptr)
      throw TFault(std::string("cannot read the current directory: ") + std::strerror(errno));
    dir.resize(std::strlen(dir.c_str()));
    // A backslash in a folder name: the text would name another directory, as every backslash
    // of a path text is a separator here.
    if (dir.find('\\') != std::string::npos) return "";
    return dir;
  }
  // Only a regular file counts, also through a symbolic link: a FIFO would block the open and a
  // device such as /dev/zero would never end.
  bool FileExists(const std::string& path) override {
    struct stat st {};
    return CanNameFile(path) && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  // The open does not block (a FIFO put in place of the file after FileExists), and whatever it
  // opened must be a regular file.
  std::unique_ptr<TByteSource> OpenRead(const std::string& path) override {
    if (!CanNameFile(path)) throw TFault("cannot open a path that holds a NUL byte");
    TDescriptor fd(::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) throw TFault(ErrnoText("cannot open", path));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
      throw TFault("cannot open " + path + ": not a regular file");
    MakeBlocking(fd.Get());
    return std::make_unique<TPosixFile>(std::move(fd), path);
  }
  // The file is created, or an existing regular file with no other name (hard link) and with a
  // write permission bit is emptied: a file that nobody may write (mode 0444) is refused also
  // when root runs the sensor, as Windows refuses a read-only file to every account. A symbolic
  // link is never followed, and a FIFO, a device or a directory is never written. It is emptied
  // only after these checks, and every line is appended at the end of the file in one write, so
  // that runs writing it at the same moment leave whole lines.
  std::unique_ptr<TTextFile> CreateText(const std::string& path) override {
    if (!CanNameFile(path)) return nullptr;
    const std::string native = NativePath(path);
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // A file made here is the run's own, whatever the umask leaves of its mode.
    TDescriptor fd(::open(native.c_str(), kFlags | O_CREAT | O_EXCL, 0644));
    const bool created = fd.IsOpen();
    if (!created && errno == EEXIST) fd = TDescriptor(::open(native.c_str(), kFlags));
    if (!fd.IsOpen()) return nullptr;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        (!created && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) ||
        ::ftruncate(fd.Get(), 0) != 0)
      return nullptr;
    MakeBlocking(fd.Get());
    return std::make_unique<TPosixTextFile>(std::move(fd), path);
  }
  TTimeOfDay LocalTime() override {
    time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
  }
  int64_t MillisecondsSinceStart() override { return MonotonicMilliseconds() - start_ms_; }

  void WriteStdout(std::string_view bytes) override { stdout_.Write(bytes, output_deadline_); }
  void WriteStderr(std::string_view bytes) override { stderr_.Write(bytes, output_deadline_); }
  void BoundOutputWaits(int64_t deadline_ms) override {
    output_deadline_ = start_ms_ + deadline_ms;
  }
  void Pause(int milliseconds) override {
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  void WriteAtTerminatingSignal(TStdoutBuffer& buffer) override;
  void StopWritingAtTerminatingSignal(TStdoutBuffer& buffer) override;

 private:
  std::vector<std::string> arguments_;
  std::string program_;
  const int64_t start_ms_ = MonotonicMilliseconds();
  // Made in the constructor's body, once every standard descriptor is taken.
  TStandardStream stdout_{-1, "standard output"};
  TStandardStream stderr_{-1, "standard error"};
  int64_t output_deadline_ = -1;  // on the monotonic clock; -1: none
};

// The buffer whose held output a terminating signal writes out; null when there is none.
std::atomic<const TStdoutBuffer*> g_signalled_buffer{nullptr};

void TPosixPlatform::WriteAtTerminatingSignal(TStdoutBuffer& buffer) {
  g_signalled_buffer.store(&buffer);
}

void TPosixPlatform::StopWritingAtTerminatingSignal(TStdoutBuffer& buffer) {
  const TStdoutBuffer* expected = &buffer;
  g_signalled_buffer.compare_exchange_strong(expected, nullptr);
}

// Writes what the buffer holds, for the handler of a signal that ends the process.
void WriteHeldStdoutAtSignal(const TStdoutBuffer& buffer) {
  std::string_view bytes = buffer.Held();
  while (!bytes.empty()) {
    ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// A monitoring server that stops a run midway with SIGTERM (or a user with Ctrl-C) reads what
// the run wrote up to then, as it would from unbuffered output: the handler writes the held
// bytes and ends the process by the same signal. A signal that the process was started with
// ignored stays ignored. SIGKILL cannot be caught: it loses the bytes held since the last flush.
void WriteHeldStdoutAndEnd(int signal_number) {
  if (const TStdoutBuffer* buffer = g_signalled_buffer.load()) WriteHeldStdoutAtSignal(*buffer);
  // SA_RESETHAND has restored the default action; the signal stays blocked until the handler
  // returns and then ends the process.
  ::raise(signal_number);
}

void CatchTerminatingSignals() {
  struct sigaction action {};
  action.sa_handler = WriteHeldStdoutAndEnd;
  action.sa_flags = SA_RESETHAND;
  ::sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGTERM, SIGINT}) {
    // Asked first rather than swapped and put back: an ignored signal must not end the run even
    // in the instant between two calls.
    struct sigaction before {};
    if (::sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
      ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

std::unique_ptr<TPlatform> CreateSystemPlatform(int argc, char** argv) {
  auto platform = std::make_unique<TPosixPlatform>(argc, argv);
  CatchTerminatingSignals();
  return platform;
}

}  // namespace szl
