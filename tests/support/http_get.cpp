#include "http_get.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace szl::test {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// An owned socket, closed when it ends.
class TSocket {
 public:
  TSocket() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  ~TSocket() {
    if (fd_ >= 0) close(fd_);
  }
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

THttpAnswer HttpGet(const std::string& address, int port, const std::string& path,
                    std::chrono::milliseconds timeout) {
  THttpAnswer answer;
  const auto deadline = Clock::now() + timeout;
  TSocket s;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (s.Fd() < 0 || inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1 ||
      connect(s.Fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    answer.error = "connect to " + address + ":" + std::to_string(port) + ": " + strerror(errno);
    return answer;
  }
  const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + address + "\r\n\r\n";
  if (send(s.Fd(), request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    answer.error = std::string("send: ") + strerror(errno);
    return answer;
  }
  std::string got;
  for (;;) {
    pollfd p{s.Fd(), POLLIN, 0};
    if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) {
      answer.error = "no whole answer in time";
      return answer;
    }
    char buf[65536];
    const ssize_t n = recv(s.Fd(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  const size_t header_end = got.find("\r\n\r\n");
  if (got.rfind("HTTP/1.", 0) != 0 || got.size() < 12 || header_end == std::string::npos) {
    answer.error = "no HTTP answer: " + got.substr(0, 200);
    return answer;
  }
  answer.status = std::stoi(got.substr(9, 3));
  answer.body = got.substr(header_end + 4);
  return answer;
}

}  // namespace szl::test
