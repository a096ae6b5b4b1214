#include "full_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace szl::test {

FullListener::FullListener(const std::string& address) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(102);
  if (::inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1) {
    error_ = "no IPv4 address: " + address;
    return;
  }
  const auto* any = reinterpret_cast<const sockaddr*>(&at);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  if (listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(listener_, any, sizeof at) != 0 || ::listen(listener_, 0) != 0) {
    error_ = "cannot listen on " + address + ":102: " + std::strerror(errno);
    return;
  }
  // A backlog of 0 holds one connection that is not accepted; this one fills it.
  filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (filler_ < 0 || ::connect(filler_, any, sizeof at) != 0)
    error_ = "cannot fill the accept queue of " + address + ":102: " + std::strerror(errno);
}

FullListener::~FullListener() {
  if (filler_ >= 0) ::close(filler_);
  if (listener_ >= 0) ::close(listener_);
}

}  // namespace szl::test
