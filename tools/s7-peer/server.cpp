/*
 * Serves the scripted peer over TCP: Serve installs stop-signal handlers, listens on port 102 of
 * one IPv4 address and hands the listening socket to a TServer, which accepts one client at a
 * time. For each connection it reads whole TPKT frames, passes each to the responder and carries
 * out the returned steps in order: pauses, sends, a close, a reset or silence. Every wait polls or
 * sleeps in kSliceMs slices, so a SIGTERM/SIGINT flag or the overall deadline ends it promptly.
 * The responder hears of each new connection before its first frame is answered.
 */
#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace s7peer {
namespace {

constexpr int kIsoTcpPort = 102;
constexpr int kSliceMs = 50;  // how often waits look at the stop signal and the deadline

// Written only by the signal handler; volatile sig_atomic_t keeps that write visible to the loops
// that read it.
volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

using TSteadyClock = std::chrono::steady_clock;

class TServer {
 public:
  TServer(const TServeOptions& options, TResponder& responder, FILE* log)
      : options_(options),
        responder_(responder),
        log_(log),
        deadline_(TSteadyClock::now() + std::chrono::seconds(options.Seconds)) {}

  // Checked by every wait loop, so one stop signal or the deadline unwinds whatever the server is
  // doing.
  bool Over() const { return g_stop || TSteadyClock::now() >= deadline_; }

  void Serve(int listener) {
    int ended = 0;
    // Handle returns only once its connection has ended, so counting at accept counts ended
    // connections when the loop checks again: with Connections=2, the loop stops after the second
    // Handle returns.
    while (!Over() && (options_.Connections == 0 || ended < options_.Connections)) {
      pollfd p{listener, POLLIN, 0};
      // A timeout or an interrupted poll just goes round again, so Over is rechecked at least
      // every slice.
      if (poll(&p, 1, kSliceMs) <= 0) continue;
      int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      ++ended;
      Log("connection " + std::to_string(ended));
      responder_.NewConnection();
      Handle(fd);
    }
  }

 private:
  enum class TGot { gtData, gtClosed, gtOver };

  void Log(const std::string& line) {
    if (!log_) return;
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
  }

  // Reads exactly `size` bytes, waiting in slices so that a stop or the deadline ends the wait.
  TGot ReadExactly(int fd, uint8_t* into, size_t size) {
    size_t have = 0;
    while (have < size) {
      if (Over()) return TGot::gtOver;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, kSliceMs) <= 0) continue;
      ssize_t n = recv(fd, into + have, size - have, 0);
      // EINTR and EAGAIN mean keep waiting; zero bytes means the client closed its side.
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return TGot::gtClosed;
      if (n > 0) have += static_cast<size_t>(n);
    }
    return TGot::gtData;
  }

  TGot ReadFrame(int fd, TBytes& frame) {
    frame.assign(kTpktSize, 0);
    TGot got = ReadExactly(fd, frame.data(), kTpktSize);
    if (got != TGot::gtData) return got;
    // The TPKT length is big-endian in bytes 2 and 3 and covers the whole frame, header included:
    // 0x00 0x1F gives 31 bytes.
    const size_t length = static_cast<size_t>(frame[2] << 8 | frame[3]);
    // Not ISO-on-TCP: hand what there is to the responder, which will close.
    if (frame[0] != 3 || length < kDataHeaderSize) return TGot::gtData;
    frame.resize(length);
    return ReadExactly(fd, frame.data() + kTpktSize, length - kTpktSize);
  }

  void Pause(int ms) {
    const auto until = TSteadyClock::now() + std::chrono::milliseconds(ms);
    // The last sleep is shortened with min so the pause ends at `until` and not up to a slice
    // later.
    while (!Over() && TSteadyClock::now() < until)
      std::this_thread::sleep_for(std::min<TSteadyClock::duration>(
          std::chrono::milliseconds(kSliceMs), until - TSteadyClock::now()));
  }

  bool SendAll(int fd, const TBytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      // With MSG_NOSIGNAL and SIGPIPE ignored, a vanished client shows up as an error here rather
      // than ending the process.
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  void DiscardUntilClosed(int fd) {
    uint8_t sink[4096];
    while (!Over()) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, kSliceMs) <= 0) continue;
      ssize_t n = recv(fd, sink, sizeof sink, 0);
      // Reads are thrown away until the client closes, a read error occurs or Over becomes true;
      // the caller then closes.
      if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
  }

  void Reset(int fd) {
    linger l{1, 0};  // closing with a zero linger time sends a TCP reset
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
  }

  void Handle(int fd) {
    TBytes frame;
    for (;;) {
      TGot got = ReadFrame(fd, frame);
      if (got == TGot::gtClosed) Log("closed by the client");
      // Both a client close and a stop or deadline end the connection and reach the close after
      // the loop.
      if (got != TGot::gtData) break;
      std::vector<TStep> steps = responder_.Answer(frame);
      // The log is drained before the steps run, so each request's lines come before any trace of
      // its answer.
      for (const std::string& line : responder_.TakeLog()) Log(line);
      for (size_t at = 0; at < steps.size(); ++at) {
        const TStep& step = steps[at];
        // The send before a close goes out corked, so that its last segment carries the FIN:
        // the client never sees the answer without the close behind it.
        if (step.Kind == TStepKind::skSend && at + 1 < steps.size() &&
            steps[at + 1].Kind == TStepKind::skClose) {
          int one = 1;
          setsockopt(fd, IPPROTO_TCP, TCP_CORK, &one, sizeof one);
        }
        switch (step.Kind) {
          case TStepKind::skPause:
            Pause(step.Ms);
            break;
          case TStepKind::skSend:
            if (!SendAll(fd, step.Bytes)) {
              Log("closed by the client");
              close(fd);
              return;
            }
            break;
          case TStepKind::skClose:
            close(fd);
            return;
          case TStepKind::skReset:
            Reset(fd);
            return;
          case TStepKind::skSilent:
            DiscardUntilClosed(fd);
            close(fd);
            return;
        }
      }
    }
    close(fd);
  }

  const TServeOptions& options_;
  TResponder& responder_;
  FILE* log_;
  // Fixed at construction, so Seconds counts from the start of serving, across all connections.
  TSteadyClock::time_point deadline_;
};

}  // namespace

int Serve(const TServeOptions& options, TResponder& responder) {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kIsoTcpPort);
  if (inet_pton(AF_INET, options.Address.c_str(), &addr.sin_addr) != 1) {
    std::fprintf(stderr, "s7-peer: not an IPv4 address: %s\n", options.Address.c_str());
    return 1;
  }
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  // Lets the peer be restarted at once even while old connections to port 102 linger in TIME_WAIT.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 8) != 0) {
    // Saved first because the fprintf below may change errno.
    const int err = errno;
    std::fprintf(stderr, "s7-peer: cannot listen on %s:%d: %s%s\n", options.Address.c_str(),
                 kIsoTcpPort, std::strerror(err),
                 err == EACCES ? " (port 102 needs root or a network namespace)" : "");
    return 1;
  }
  FILE* log = nullptr;
  // Opened only after listening succeeds, so on failure the listening socket must be closed here
  // before returning.
  if (!options.LogPath.empty() && !(log = std::fopen(options.LogPath.c_str(), "w"))) {
    std::fprintf(stderr, "s7-peer: cannot write %s: %s\n", options.LogPath.c_str(),
                 std::strerror(errno));
    close(listener);
    return 1;
  }
  std::printf("s7-peer listening on %s:%d\n", options.Address.c_str(), kIsoTcpPort);
  std::fflush(stdout);

  // The server is a temporary that lives only for this call, so the references it keeps to options
  // and responder stay valid.
  TServer(options, responder, log).Serve(listener);
  close(listener);
  if (log) std::fclose(log);
  return 0;
}

}  // namespace s7peer
