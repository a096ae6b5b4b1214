// plc-sim: a simulated S7 PLC on one IPv4 address, port 102, over Snap7's own server.
//
// It answers whatever Snap7's server answers: connections by rack/slot and by TSAP pair, PDU
// negotiation, the PLC clock, the SZL directory and the SZLs of the server's built-in tables.
// It prints one line once it listens and runs until SIGINT or SIGTERM, or for --seconds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <snap7.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int kIsoTcpPort = 102;

void PrintUsage() {
  std::fprintf(stderr,
               "usage: plc-sim [--address IPv4] [--seconds N]\n"
               "  --address  loopback or local IPv4 address to listen on (default 127.0.0.1)\n"
               "  --seconds  stop by itself after N seconds (default: run until SIGINT/SIGTERM)\n");
}

// Snap7's server reports only "cannot start" when it cannot listen; a bind of our own first
// tells the user why (port 102 in use, or privileges missing).
bool CheckCanListen(const std::string& address, std::string& why) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(kIsoTcpPort);
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
    why = "not an IPv4 address: " + address;
    return false;
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    why = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  if (!ok) {
    int err = errno;
    why = "cannot listen on " + address + ":" + std::to_string(kIsoTcpPort) + ": " +
          std::strerror(err);
    if (err == EACCES) why += " (port 102 needs root or a network namespace)";
  }
  close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string address = "127.0.0.1";
  long seconds = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--address" && i + 1 < argc) {
      address = argv[++i];
    } else if (arg == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || seconds <= 0) {
        std::fprintf(stderr, "plc-sim: --seconds takes a positive whole number\n");
        return 2;
      }
    } else if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    } else {
      PrintUsage();
      return 2;
    }
  }

  // The signals are blocked before the server starts its threads, so only sigtimedwait below
  // receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::string why;
  if (!CheckCanListen(address, why)) {
    std::fprintf(stderr, "plc-sim: %s\n", why.c_str());
    return 1;
  }

  S7Object server = Srv_Create();
  int rc = Srv_StartTo(server, address.c_str());
  if (rc != 0) {
    char text[256] = {};
    Srv_ErrorText(rc, text, sizeof text);
    std::fprintf(stderr, "plc-sim: cannot listen on %s:%d: %s\n", address.c_str(), kIsoTcpPort,
                 text);
    Srv_Destroy(&server);
    return 1;
  }
  std::printf("plc-sim listening on %s:%d\n", address.c_str(), kIsoTcpPort);
  std::fflush(stdout);

  timespec limit{seconds, 0};
  for (;;) {
    int sig = seconds > 0 ? sigtimedwait(&stop_signals, nullptr, &limit)
                          : sigwaitinfo(&stop_signals, nullptr);
    if (sig > 0 || (sig < 0 && errno == EAGAIN)) break;  // a stop signal, or the time is up
  }

  Srv_Stop(server);
  Srv_Destroy(&server);
  return 0;
}
