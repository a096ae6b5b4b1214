// szl-bench: what a run of the sensor costs beside what the library alone costs.
//
// Every figure comes from whole processes, as the monitoring server starts them: each run is
// started by szl-measure, which reports its wall time, its CPU time (user + system) and its peak
// resident memory. The sections:
//
//   rtt      the loopback TCP round trip, ping-pong between two processes: the lower bound of
//            one request
//   wait     the round trips of a group-0 run (counted), and the group-0 run of the library
//            alone set beside them
//   start    process start: szl-sensor and szl-floor in a run that fails at once, before any
//            network, beside a trivial C program; with their user instructions by callgrind
//   floor    szl-floor and szl-sensor alternating against one plc-sim, untraced and traced, in
//            each output flavour, with the ratio sensor / floor pair by pair; standard output
//            /dev/null and, beside it, a pipe that the launcher reads as the monitoring server
//            does; one run of each under strace, its system calls counted by kind; and the
//            user instructions of an untraced run by callgrind
//   scaling  directories of 1, 16, 64 and 255 IDs of one group from the scripted S7 peer
//   profile  the sensor reading profiles of 1,000 and 1,000,000 lines (and one long line)
//   anchors  the sensor against honest anchors, in interleaved rounds: today's floor (libsnap7.so
//            and the shared C++ runtime), the lean floor (the same calls linked as the sensor
//            is), the physical limit (a static no-op's start plus the measured round trip times
//            the run's exchanges); and its run that fails at once against a trivial dynamic C
//            program; each ratio taken within its round, min / median / max
//
// With --base, another build of the sensor (such as the same sources with the shared C++ runtime)
// runs beside the sensor in start and floor, in the same rotation.
//
// It prints figures and never judges the machine: the exit code is 0 whatever they are, 77 when
// a server cannot listen here (as CTest's skip), and 1 only when a run did not do its work.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "support/sensor_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using szl::test::LoopbackServer;
using szl::test::SensorDir;

constexpr int kSkipped = 77;

struct TPrograms {
  std::string Sensor = SZL_BENCH_SENSOR;
  std::string Floor = SZL_BENCH_FLOOR;
  std::string Trivial = SZL_BENCH_TRIVIAL;
  std::string LeanFloor = SZL_BENCH_LEAN_FLOOR;
  std::string Noop = SZL_BENCH_NOOP;
  std::string Base;  // --base: another build of the sensor, measured beside it; empty: none
  std::string Measure = SZL_BENCH_MEASURE;
  std::string PlcSim = SZL_BENCH_PLC_SIM;
  std::string S7Peer = SZL_BENCH_S7_PEER;  // empty when the build has none
  std::string CountSends = SZL_BENCH_COUNT_SENDS;
};

struct TOptions {
  int Pairs = 41;                          // runs of each program per comparison
  int ProfileRuns = 9;                     // runs per profile size
  int SyscallRuns = 5;                     // runs under strace per program and configuration
  int Exchanges = 5000;                    // ping-pong round trips
  std::string AddressBase = "127.200.0.";  // .1 plc-sim, .9 ping-pong, .10 and on the peers
  std::string WorkDir = SZL_BENCH_WORK_DIR;
  // The measured runs on this CPU, the servers (and the ping-pong's echo) on another: without
  // pinning, wake-ups and migrations across the CPUs of a virtual machine vary by milliseconds,
  // which buries the differences measured. On one CPU with its client, the server would answer
  // before the client waits at all, which no PLC does. -1: not pinned.
  int Cpu = -2;        // the last CPU
  int ServerCpu = -2;  // the one before
  std::vector<std::string> Sections = {"rtt",     "wait",    "start",  "floor",
                                       "scaling", "profile", "anchors"};
};

class TBenchFailure : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
class TBenchSkipped : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// --- one measured run --------------------------------------------------------------------------

struct TSample {
  int Status = -1;
  double WallMs = 0;
  double CpuMs = 0;  // user + system
  double RssKib = 0;
  long long OutBytes = 0;  // read from the pipe, with kPipeReader
};

// As the `out` of Measure: standard output is a pipe that szl-measure reads while the run goes.
const std::string kPipeReader = "|";

std::vector<char*> ArgvOf(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Runs `args` under szl-measure in `dir`, its standard output into `out` (/dev/null if empty,
// a pipe that szl-measure reads for kPipeReader). `env` is added to this process's environment
// for that run alone.
TSample Measure(const TPrograms& programs, const std::vector<std::string>& args,
                const std::string& dir = "", const std::string& out = "",
                const std::vector<std::string>& env = {}) {
  std::vector<std::string> full = {programs.Measure};
  if (!dir.empty()) full.insert(full.end(), {"-d", dir});
  if (out == kPipeReader)
    full.push_back("-p");
  else if (!out.empty())
    full.insert(full.end(), {"-o", out});
  full.insert(full.end(), args.begin(), args.end());

  std::vector<std::string> env_text(env);
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  int fds[2];
  if (pipe(fds) != 0) throw TBenchFailure("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  auto argv = ArgvOf(full);
  auto envp = ArgvOf(env_text);
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw TBenchFailure("cannot start " + programs.Measure + ": " + std::strerror(rc));
  }
  std::string line;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) line.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  TSample s;
  long long wall_ns = 0, user_us = 0, sys_us = 0, rss = 0;
  if (std::sscanf(line.c_str(), "%d %lld %lld %lld %lld %lld", &s.Status, &wall_ns, &user_us,
                  &sys_us, &rss, &s.OutBytes) != 6)
    throw TBenchFailure("szl-measure gave no figures for " + args[0]);
  s.WallMs = static_cast<double>(wall_ns) / 1e6;
  s.CpuMs = static_cast<double>(user_us + sys_us) / 1e3;
  s.RssKib = static_cast<double>(rss);
  return s;
}

// A timed run that must end with exit code 0; a figure of a failed run would mislead.
TSample MeasureOk(const TPrograms& programs, const std::vector<std::string>& args,
                  const std::string& dir = "", const std::string& out = "") {
  TSample s = Measure(programs, args, dir, out);
  if (s.Status != 0)
    throw TBenchFailure(args[0] + " ended with " + std::to_string(s.Status) + " in a timed run");
  return s;
}

// --- statistics ---------------------------------------------------------------------------------

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(at));
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

// "min / median / max", for figures taken round by round.
std::string Range(const std::vector<double>& v, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", decimals, Quantile(v, 0), decimals,
                Quantile(v, 0.5), decimals, Quantile(v, 1));
  return text;
}

// "median [p25-p75]", the spread as the middle half of the runs.
std::string Spread(const std::vector<double>& v, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, Quantile(v, 0.5), decimals,
                Quantile(v, 0.25), decimals, Quantile(v, 0.75));
  return text;
}

std::vector<double> Field(const std::vector<TSample>& s, double TSample::*field) {
  std::vector<double> v;
  for (const auto& x : s) v.push_back(x.*field);
  return v;
}

std::vector<double> PairWise(const std::vector<TSample>& a, const std::vector<TSample>& b,
                             double TSample::*field, bool ratio) {
  std::vector<double> v;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    v.push_back(ratio ? a[i].*field / b[i].*field : a[i].*field - b[i].*field);
  return v;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// --- CPUs ---

int g_client_cpu = -1;  // -1: not pinned
int g_server_cpu = -1;

void SetAffinity(int cpu) {
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0)
    throw TBenchFailure(std::string("cannot pin to a CPU: ") + std::strerror(errno));
}

// The measured runs go to `cpu` (the last CPU when out of range) and the servers to
// `server_cpu` (the CPU before `cpu` when out of range); the text says where.
std::string Pin(int cpu, int server_cpu) {
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (cpu == -1 || cpus < 2) return "not pinned";
  if (cpu < 0 || cpu >= cpus) cpu = static_cast<int>(cpus - 1);
  if (server_cpu < 0 || server_cpu >= cpus) server_cpu = cpu > 0 ? cpu - 1 : 1;
  g_client_cpu = cpu;
  g_server_cpu = server_cpu;
  SetAffinity(g_client_cpu);
  return "runs on CPU " + std::to_string(g_client_cpu) + ", servers on CPU " +
         std::to_string(g_server_cpu);
}

// --- servers ------------------------------------------------------------------------------------

class TServer {
 public:
  TServer(const std::vector<std::string>& argv, const std::string& what) {
    SetAffinity(g_server_cpu);  // the child keeps it
    server_ = std::make_unique<LoopbackServer>(argv);
    SetAffinity(g_client_cpu);
    if (!server_->Running()) {
      const std::string& err = server_->Error();
      if (err.find("cannot listen") != std::string::npos)
        throw TBenchSkipped(what + " could not listen: " + err);
      throw TBenchFailure(what + " did not start: " + err);
    }
  }

 private:
  std::unique_ptr<LoopbackServer> server_;
};

// --- the sensor's base directory ---------------------------------------------------------------

// The profile of every measured run: the tests' S7 profile, with six lines in all.
std::string S7Profile(const std::string& address) {
  return szl::test::S7Profile(
      address, {"SPS-Type...: S7 - 300", "SPS-Profile: Bench", "Description: Benchmark"});
}

struct TSensorConfig {
  std::string Name;
  std::vector<std::string> Options;  // after the profile's name
};

const std::vector<TSensorConfig> kConfigs = {
    {"XML, untraced", {}},
    {"XML, traced", {"Profiler.Prf"}},
    {"Statistic, untraced", {"Output=Statistic"}},
    {"Statistic, traced", {"Output=Statistic", "Profiler.Prf"}},
    {"ConText, untraced", {"Output=ConText"}},
    {"ConText, traced", {"Output=ConText", "Profiler.Prf"}},
};

std::vector<std::string> SensorArgs(const SensorDir& dir, const std::string& profile,
                                    const std::vector<std::string>& options) {
  std::vector<std::string> args = {dir.File("szl-sensor"), profile};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

// One sensor run whose output must show a clean listing: a benchmark of a failing run would
// measure the wrong thing.
void CheckSensorRun(const TPrograms& programs, const SensorDir& dir,
                    const std::vector<std::string>& args, const std::string& expect) {
  const TSample s = Measure(programs, args, dir.Path(), dir.File("out.txt"));
  const std::string out = dir.ReadFile("out.txt");
  if (s.Status != 0 || out.find(expect) == std::string::npos ||
      out.find("Error") != std::string::npos)
    throw TBenchFailure("the sensor run " + args[1] + " did not end as expected (exit " +
                        std::to_string(s.Status) + "):\n" + out);
}

void CheckFloorRun(const TPrograms& programs, const std::vector<std::string>& args) {
  const TSample s = Measure(programs, args);
  if (s.Status != 0)
    throw TBenchFailure("szl-floor failed against " + args[1] + " (exit " +
                        std::to_string(s.Status) + ")");
}

// `pairs` runs of each, alternating, the first of each pair switching sides so that neither
// program always runs on the warmer cache.
void Alternate(int pairs, const std::function<TSample()>& a, const std::function<TSample()>& b,
               std::vector<TSample>& as, std::vector<TSample>& bs) {
  for (int i = 0; i < pairs; ++i) {
    if (i % 2 == 0) {
      as.push_back(a());
      bs.push_back(b());
    } else {
      bs.push_back(b());
      as.push_back(a());
    }
  }
}

// `rounds` runs of each, one of each per round, each round beginning one further along, so that
// every kind of run sees the same machine and none always runs first.
void Rotate(int rounds, const std::vector<std::function<TSample()>>& runs,
            std::vector<std::vector<TSample>>& samples) {
  samples.assign(runs.size(), {});
  for (int i = 0; i < rounds; ++i)
    for (size_t k = 0; k < runs.size(); ++k) {
      const size_t at = (static_cast<size_t>(i) + k) % runs.size();
      samples[at].push_back(runs[at]());
    }
}

// --- system calls -------------------------------------------------------------------------------

// The system calls of one run by kind, from an strace log; the writes to standard output and to
// files (the trace) apart.
struct TSyscallCounts {
  std::map<std::string, int> ByKind;
  int Total = 0;
  int StdoutWrites = 0;
  int FileWrites = 0;  // write to a descriptor above 2
};

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return {};
}

TSyscallCounts ParseStrace(const std::string& log_path) {
  TSyscallCounts counts;
  std::ifstream log(log_path);
  for (std::string line; std::getline(log, line);) {
    size_t at = line.find_first_not_of("0123456789 ");  // the process id of -f
    if (at == std::string::npos || line.compare(at, 4, "<...") == 0 || line[at] == '+' ||
        line[at] == '-')
      continue;
    const size_t open = line.find('(', at);
    if (open == std::string::npos) continue;
    const std::string kind = line.substr(at, open - at);
    ++counts.ByKind[kind];
    ++counts.Total;
    if (kind == "write") {
      const int fd = std::atoi(line.c_str() + open + 1);
      if (fd == 1) ++counts.StdoutWrites;
      if (fd > 2) ++counts.FileWrites;
    }
  }
  return counts;
}

// The calls of Snap7's waits for an answer: how many a run makes follows how soon each answer
// comes, run by run, so they are counted apart from the calls that the programs' work makes.
bool IsLibraryWait(const std::string& kind) {
  return kind == "pselect6" || kind == "select" || kind == "poll" || kind == "ppoll" ||
         kind == "ioctl" || kind == "clock_nanosleep" || kind == "nanosleep";
}

int MedianOf(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// `runs` runs of `args` under strace, standard output a pipe read by the launcher; each count
// is the median of the runs.
TSyscallCounts CountSyscalls(const TPrograms& programs, const std::string& strace,
                             const std::vector<std::string>& args, const std::string& dir,
                             const std::string& log_path, int runs) {
  std::vector<std::string> traced = {strace, "-f", "-qq", "-o", log_path, "--"};
  traced.insert(traced.end(), args.begin(), args.end());
  std::vector<TSyscallCounts> all;
  for (int i = 0; i < runs; ++i) {
    const TSample s = Measure(programs, traced, dir, kPipeReader);
    if (s.Status != 0) throw TBenchFailure(args[0] + " failed under strace");
    all.push_back(ParseStrace(log_path));
  }
  TSyscallCounts median;
  std::map<std::string, std::vector<int>> by_kind;
  for (const auto& c : all)
    for (const auto& [kind, n] : c.ByKind) by_kind[kind];
  for (auto& [kind, counts] : by_kind) {
    for (const auto& c : all) {
      auto it = c.ByKind.find(kind);
      counts.push_back(it == c.ByKind.end() ? 0 : it->second);
    }
    median.ByKind[kind] = MedianOf(counts);
    median.Total += median.ByKind[kind];
  }
  std::vector<int> out, files;
  for (const auto& c : all) {
    out.push_back(c.StdoutWrites);
    files.push_back(c.FileWrites);
  }
  median.StdoutWrites = MedianOf(out);
  median.FileWrites = MedianOf(files);
  return median;
}

// --- user instructions --------------------------------------------------------------------------

// The instructions that one run executes in user space, counted by callgrind, in all and by the
// object they ran in. A runtime linked into a program counts as the program's.
struct TInstructions {
  long long Total = 0;
  long long Loader = 0;      // the dynamic loader: loading, relocating, binding
  long long CLibrary = 0;    // libc, libm
  long long CxxRuntime = 0;  // the shared libstdc++ and libgcc_s
  long long Snap7 = 0;       // libsnap7.so, with its own runtime where it has one
  long long Program = 0;     // the program itself, with its own runtime where it has one
};
// The valgrind core's own preload is counted in Total alone.

long long Count(const std::string& digits) { return std::atoll(digits.c_str()); }

// The object that a run's instructions ran in, by its file name.
long long TInstructions::*PartOf(const std::string& object) {
  const std::string name = fs::path(object).filename().string();
  auto begins = [&name](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  if (begins("ld-linux") || begins("ld-")) return &TInstructions::Loader;
  if (begins("libc.so") || begins("libm.so")) return &TInstructions::CLibrary;
  if (begins("libstdc++") || begins("libgcc_s")) return &TInstructions::CxxRuntime;
  if (begins("libsnap7")) return &TInstructions::Snap7;
  if (begins("vgpreload")) return nullptr;  // valgrind's own
  return &TInstructions::Program;
}

// The self cost of every function in a callgrind data file, summed by object. After "ob=" the
// object (named at its first use, "(id) name", then by "(id)", in "ob=" or a call's "cob=");
// a cost line is "POSITION COST";
// the cost line after "calls=" is a call's inclusive cost, already counted in its callee.
TInstructions ReadCallgrind(const std::string& path) {
  TInstructions n;
  std::map<std::string, std::string> objects;  // "(id)" -> file name
  long long TInstructions::*part = nullptr;
  bool call_cost = false;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const bool object = line.rfind("ob=", 0) == 0;
    if (object || line.rfind("cob=", 0) == 0) {  // a call's object may name it first
      const std::string value = line.substr(line.find('=') + 1);
      const size_t space = value.find(' ');
      const std::string id = value.substr(0, space);
      if (space != std::string::npos) objects[id] = value.substr(space + 1);
      if (object) part = PartOf(objects.count(id) ? objects[id] : value);
    } else if (line.rfind("calls=", 0) == 0) {
      call_cost = true;
    } else if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
      n.Total = Count(line.substr(line.find(':') + 1));
    } else if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) ||
                                 line[0] == '+' || line[0] == '-' || line[0] == '*')) {
      const size_t space = line.find(' ');
      if (!call_cost && part && space != std::string::npos)
        n.*part += Count(line.substr(space + 1));
      call_cost = false;
    }
  }
  return n;
}

// `args` run once under callgrind in `dir`, standard output a pipe read by the launcher; the
// run must end with `status`.
TInstructions CountInstructions(const TPrograms& programs, const std::string& valgrind,
                                const TOptions& options, const std::vector<std::string>& args,
                                const std::string& dir, int status) {
  const std::string data = options.WorkDir + "/callgrind.out";
  std::vector<std::string> run = {valgrind, "--tool=callgrind", "--callgrind-out-file=" + data,
                                  "--"};
  run.insert(run.end(), args.begin(), args.end());
  const TSample s = Measure(programs, run, dir, kPipeReader);
  if (s.Status != status)
    throw TBenchFailure(args[0] + " ended with " + std::to_string(s.Status) + " under callgrind");
  TInstructions n = ReadCallgrind(data);
  if (n.Total == 0) throw TBenchFailure("no instruction count in " + data);
  return n;
}

std::string Millions(long long n) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f M", static_cast<double>(n) / 1e6);
  return text;
}

void PrintInstructionsHeader() {
  std::printf("    %-22s %-11s %-11s %-11s %-11s %-11s %s\n", "user instructions", "total",
              "loader", "C library", "C++ shared", "Snap7", "program");
}

void PrintInstructions(const std::string& label, const TInstructions& n) {
  std::printf("    %-22s %-11s %-11s %-11s %-11s %-11s %s\n", label.c_str(),
              Millions(n.Total).c_str(), Millions(n.Loader).c_str(), Millions(n.CLibrary).c_str(),
              Millions(n.CxxRuntime).c_str(), Millions(n.Snap7).c_str(),
              Millions(n.Program).c_str());
}

// --- sections -----------------------------------------------------------------------------------

struct TResults {
  std::optional<double> RttUs;
  std::optional<double> FloorWallMs;  // group-0 run of the library alone, median
  unsigned long Trips = 0;            // round trips of a group-0 run (wait), 0 until counted
};

// Ping-pong over loopback TCP between this process and a forked echo process, with the same
// socket options as Snap7 (TCP_NODELAY), 32-byte requests and 64-byte answers.
void SectionRtt(const TOptions& options, TResults& results) {
  const std::string address = options.AddressBase + "9";
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  auto* sa_ptr = reinterpret_cast<sockaddr*>(&sa);
  socklen_t sa_len = sizeof sa;
  if (bind(listener, sa_ptr, sa_len) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, sa_ptr, &sa_len) != 0)
    throw TBenchFailure("ping-pong cannot listen on " + address + ": " + std::strerror(errno));
  const int one = 1;
  const pid_t echo = fork();
  if (echo == 0) {
    SetAffinity(g_server_cpu);
    int fd = accept(listener, nullptr, nullptr);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char request[32];
    char answer[64] = {};
    while (recv(fd, request, sizeof request, MSG_WAITALL) == sizeof request)
      if (send(fd, answer, sizeof answer, MSG_NOSIGNAL) != sizeof answer) break;
    _exit(0);
  }
  close(listener);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, sa_ptr, sa_len) != 0) throw TBenchFailure("ping-pong cannot connect");
  std::vector<double> rtts;
  char request[32] = {};
  char answer[64];
  for (int i = -200; i < options.Exchanges; ++i) {  // the first 200 warm up
    const auto start = std::chrono::steady_clock::now();
    if (send(fd, request, sizeof request, MSG_NOSIGNAL) != sizeof request ||
        recv(fd, answer, sizeof answer, MSG_WAITALL) != sizeof answer)
      throw TBenchFailure("ping-pong exchange failed");
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    if (i >= 0) rtts.push_back(took.count());
  }
  close(fd);
  waitpid(echo, nullptr, 0);
  results.RttUs = Quantile(rtts, 0.5);
  std::printf("loopback TCP round trip, %d exchanges: median %s us (p10 %.1f, p90 %.1f)\n\n",
              options.Exchanges, Spread(rtts, 1).c_str(), Quantile(rtts, 0.1), Quantile(rtts, 0.9));
}

void SectionWait(const TPrograms& programs, const TOptions& options, TResults& results) {
  const std::string address = options.AddressBase + "1";
  TServer sim({programs.PlcSim, "--address", address}, "plc-sim");
  const std::vector<std::string> floor_args = {programs.Floor, address};
  CheckFloorRun(programs, floor_args);

  const std::string counts = options.WorkDir + "/sends.txt";
  Measure(programs, floor_args, "", "",
          {"LD_PRELOAD=" + programs.CountSends, "SZL_COUNT_SENDS=" + counts});
  unsigned long connects = 0, sends = 0;
  std::ifstream(counts) >> connects >> sends;
  const unsigned long trips = connects + sends;
  if (trips == 0) throw TBenchFailure("the round trips of a run could not be counted");
  results.Trips = trips;

  std::vector<TSample> runs;
  std::vector<TSample> starts;
  for (int i = 0; i < options.Pairs; ++i) {
    runs.push_back(MeasureOk(programs, floor_args));
    // szl-floor without arguments: the start and exit of a process with the same libraries.
    starts.push_back(Measure(programs, {programs.Floor}));
  }
  const double run = Quantile(Field(runs, &TSample::WallMs), 0.5);
  const double start = Quantile(Field(starts, &TSample::WallMs), 0.5);
  results.FloorWallMs = run;
  std::printf("group-0 run of the library alone (szl-floor) against plc-sim, %d runs\n",
              options.Pairs);
  std::printf("  round trips     %lu (%lu TCP connect, %lu requests)\n", trips, connects, sends);
  std::printf("  wall ms         %s; process start and exit alone %s\n",
              Spread(Field(runs, &TSample::WallMs), 2).c_str(),
              Spread(Field(starts, &TSample::WallMs), 2).c_str());
  std::printf("  per round trip  %.3f ms of the run's wall time beyond process start\n",
              (run - start) / static_cast<double>(trips));
  if (results.RttUs) {
    const double floor_ms = static_cast<double>(trips) * *results.RttUs / 1000.0;
    std::printf(
        "  round-trip floor %.2f ms (%lu x %.1f us); run / floor %.1f, beyond process "
        "start %.1f; target <= 3: %s\n",
        floor_ms, trips, *results.RttUs, run / floor_ms, (run - start) / floor_ms,
        Verdict(run / floor_ms <= 3.0));
  }
  std::printf("\n");
}

// The sensor's untraced wall time against the floor's: its own runtime, linked in, saves more at
// its start than its work costs.
constexpr double kUntracedTarget = 0.85;

// The figures of one output case of one configuration, with the targets.
void PrintComparison(const std::string& label, const std::vector<TSample>& sensor,
                     const std::vector<TSample>& floor, bool traced) {
  const auto ratio = PairWise(sensor, floor, &TSample::WallMs, true);
  const auto cpu = PairWise(sensor, floor, &TSample::CpuMs, false);
  const auto rss = PairWise(sensor, floor, &TSample::RssKib, false);
  const double ratio_target = traced ? 1.10 : kUntracedTarget;
  const double cpu_target = traced ? 1.0 : 0.3;
  std::printf("  %s\n", label.c_str());
  std::printf("    wall ms   floor %s  sensor %s  sensor/floor %s  target <= %.2f: %s\n",
              Spread(Field(floor, &TSample::WallMs), 2).c_str(),
              Spread(Field(sensor, &TSample::WallMs), 2).c_str(), Spread(ratio, 3).c_str(),
              ratio_target, Verdict(Quantile(ratio, 0.5) <= ratio_target));
  std::printf("    CPU ms    floor %s  sensor %s  sensor-floor %s  target <= %.1f: %s\n",
              Spread(Field(floor, &TSample::CpuMs), 2).c_str(),
              Spread(Field(sensor, &TSample::CpuMs), 2).c_str(), Spread(cpu, 2).c_str(), cpu_target,
              Verdict(Quantile(cpu, 0.5) <= cpu_target));
  std::printf("    peak KiB  floor %s  sensor %s  sensor-floor %s  target <= 1024: %s\n",
              Spread(Field(floor, &TSample::RssKib), 0).c_str(),
              Spread(Field(sensor, &TSample::RssKib), 0).c_str(), Spread(rss, 0).c_str(),
              Verdict(Quantile(rss, 0.5) <= 1024));
}

// The sensor's system calls beyond its writes to standard output and to the trace, and beyond
// the library's waits, are to stay within this few of the floor's. The by-kind line shows what
// holds them when they do not: a run's own work needs some (the current directory, its own
// path, the signal dispositions, the tests for the base directory and the profile, reading the
// profile; a traced run also creates the trace file and loads the time zone once).
constexpr int kFewSyscalls = 5;

void PrintSyscalls(const TSyscallCounts& floor, const TSyscallCounts& sensor, int runs) {
  auto waits = [](const TSyscallCounts& c) {
    int n = 0;
    for (const auto& [kind, count] : c.ByKind)
      if (IsLibraryWait(kind)) n += count;
    return n;
  };
  const int floor_others = floor.Total - floor.StdoutWrites - floor.FileWrites - waits(floor);
  const int others = sensor.Total - sensor.StdoutWrites - sensor.FileWrites - waits(sensor);
  std::printf(
      "  system calls, median of %d runs each under strace, standard output a pipe: floor %d; "
      "sensor %d\n",
      runs, floor.Total, sensor.Total);
  std::printf(
      "    sensor: %d write(s) to standard output, %d to the trace, %d in the library's waits "
      "(floor %d), %d others (floor %d)\n",
      sensor.StdoutWrites, sensor.FileWrites, waits(sensor), waits(floor), others, floor_others);
  std::printf("    others beyond the floor's: %+d; target <= %d: %s\n", others - floor_others,
              kFewSyscalls, Verdict(others - floor_others <= kFewSyscalls));
  std::map<std::string, int> kinds = floor.ByKind;
  for (const auto& [kind, n] : sensor.ByKind) kinds.emplace(kind, 0);
  std::string line = "    by kind, floor/sensor:";
  for (const auto& entry : kinds) {
    const std::string& kind = entry.first;
    auto count = [&kind](const TSyscallCounts& c) {
      auto it = c.ByKind.find(kind);
      return it == c.ByKind.end() ? 0 : it->second;
    };
    const std::string item = " " + kind + (IsLibraryWait(kind) ? "*" : "") + " " +
                             std::to_string(count(floor)) + "/" + std::to_string(count(sensor));
    if (line.size() + item.size() > 100) {
      std::printf("%s\n", line.c_str());
      line = "     ";
    }
    line += item;
  }
  std::printf("%s   (* the library's waits)\n", line.c_str());
}

// What starting and ending a process costs, as a run that fails at once pays it: the sensor and
// the floor given an address that the library cannot read (so that neither touches the network),
// beside a trivial C program that loads the C library alone. The sensor's is to stay within
// this factor of the trivial program's.
constexpr double kStartTarget = 1.3;

void SectionStart(const TPrograms& programs, const TOptions& options) {
  const std::string address = "plc.invalid";  // no address the library reads: it fails at once
  SensorDir dir(options.WorkDir + "/start", programs.Sensor);
  dir.WriteFile("bench.prf", S7Profile(address));
  const auto sensor_args = SensorArgs(dir, "bench.prf", {});
  const std::vector<std::string> floor_args = {programs.Floor, address};
  const std::vector<std::string> trivial_args = {programs.Trivial};
  std::optional<SensorDir> base_dir;
  std::vector<std::string> base_args;
  if (!programs.Base.empty()) {
    base_dir.emplace(options.WorkDir + "/start-base", programs.Base);
    base_dir->WriteFile("bench.prf", S7Profile(address));
    base_args = SensorArgs(*base_dir, "bench.prf", {});
  }
  // Each as it ends when it works as meant: the sensor with its error in the output and exit
  // code 0, the floor with 1.
  auto check_sensor = [&](const SensorDir& d, const std::vector<std::string>& args) {
    const TSample s = Measure(programs, args, d.Path(), d.File("out.txt"));
    const std::string out = d.ReadFile("out.txt");
    if (s.Status != 0 || out.find("<Error>1</Error>") == std::string::npos)
      throw TBenchFailure(args[0] + " did not fail at once as expected (exit " +
                          std::to_string(s.Status) + "):\n" + out);
  };
  check_sensor(dir, sensor_args);
  if (base_dir) check_sensor(*base_dir, base_args);
  if (Measure(programs, floor_args).Status != 1)
    throw TBenchFailure("szl-floor did not fail at once for " + address);
  auto expect = [&](const std::vector<std::string>& args, const std::string& d, int status) {
    return [&programs, args, d, status] {
      TSample s = Measure(programs, args, d, kPipeReader);
      if (s.Status != status)
        throw TBenchFailure(args[0] + " ended with " + std::to_string(s.Status) +
                            " in a timed run");
      return s;
    };
  };
  std::vector<std::function<TSample()>> runs = {
      expect(trivial_args, "", 0), expect(floor_args, "", 1), expect(sensor_args, dir.Path(), 0)};
  if (base_dir) runs.push_back(expect(base_args, base_dir->Path(), 0));
  std::vector<std::vector<TSample>> samples;
  Rotate(options.Pairs, runs, samples);

  std::printf(
      "process start: a run that fails at once, before any network (the address \"%s\"), "
      "standard output a pipe; %d runs of each, rotating; median [p25-p75]\n",
      address.c_str(), options.Pairs);
  const std::vector<std::string> labels = {"szl-trivial", "szl-floor", "szl-sensor", "base"};
  std::printf("    %-22s %-24s %-24s %s\n", "", "wall ms", "CPU ms", "peak KiB");
  for (size_t k = 0; k < samples.size(); ++k)
    std::printf("    %-22s %-24s %-24s %s\n", labels[k].c_str(),
                Spread(Field(samples[k], &TSample::WallMs), 2).c_str(),
                Spread(Field(samples[k], &TSample::CpuMs), 2).c_str(),
                Spread(Field(samples[k], &TSample::RssKib), 0).c_str());
  const auto sensor_ratio = PairWise(samples[2], samples[0], &TSample::WallMs, true);
  std::printf("    wall / szl-trivial's, pair by pair: sensor %s  target <= %.2f: %s\n",
              Spread(sensor_ratio, 3).c_str(), kStartTarget,
              Verdict(Quantile(sensor_ratio, 0.5) <= kStartTarget));
  std::printf("      floor %s",
              Spread(PairWise(samples[1], samples[0], &TSample::WallMs, true), 3).c_str());
  if (base_dir)
    std::printf("  base %s  sensor / base %s",
                Spread(PairWise(samples[3], samples[0], &TSample::WallMs, true), 3).c_str(),
                Spread(PairWise(samples[2], samples[3], &TSample::WallMs, true), 3).c_str());
  std::printf("\n");

  const std::string valgrind = FindProgram("valgrind");
  if (valgrind.empty()) {
    std::printf("    user instructions: not counted, valgrind (callgrind) is not installed\n\n");
    return;
  }
  PrintInstructionsHeader();
  PrintInstructions("szl-trivial",
                    CountInstructions(programs, valgrind, options, trivial_args, "", 0));
  PrintInstructions("szl-floor", CountInstructions(programs, valgrind, options, floor_args, "", 1));
  PrintInstructions("szl-sensor",
                    CountInstructions(programs, valgrind, options, sensor_args, dir.Path(), 0));
  if (base_dir)
    PrintInstructions(
        "base", CountInstructions(programs, valgrind, options, base_args, base_dir->Path(), 0));
  std::printf("\n");
}

void SectionFloor(const TPrograms& programs, const TOptions& options) {
  const std::string address = options.AddressBase + "1";
  TServer sim({programs.PlcSim, "--address", address}, "plc-sim");
  SensorDir dir(options.WorkDir + "/floor", programs.Sensor);
  dir.WriteFile("bench.prf", S7Profile(address));
  const std::vector<std::string> floor_args = {programs.Floor, address};
  CheckFloorRun(programs, floor_args);
  std::optional<SensorDir> base_dir;
  if (!programs.Base.empty()) {
    base_dir.emplace(options.WorkDir + "/floor-base", programs.Base);
    base_dir->WriteFile("bench.prf", S7Profile(address));
  }
  const std::string strace = FindProgram("strace");

  std::printf(
      "group-0 run, szl-sensor against szl-floor on one plc-sim, %d runs of each in each "
      "case, rotating; median [p25-p75]\n",
      options.Pairs);
  if (strace.empty()) std::printf("system calls: not counted, strace is not installed\n");
  for (const auto& config : kConfigs) {
    const auto sensor_args = SensorArgs(dir, "bench.prf", config.Options);
    CheckSensorRun(programs, dir, sensor_args, "SZL-Listing / Group=0");
    std::vector<std::function<TSample()>> runs = {
        [&] { return MeasureOk(programs, sensor_args, dir.Path()); },
        [&] { return MeasureOk(programs, floor_args); },
        [&] { return MeasureOk(programs, sensor_args, dir.Path(), kPipeReader); },
        [&] { return MeasureOk(programs, floor_args, "", kPipeReader); }};
    std::vector<std::string> base_args;
    if (base_dir) {
      base_args = SensorArgs(*base_dir, "bench.prf", config.Options);
      CheckSensorRun(programs, *base_dir, base_args, "SZL-Listing / Group=0");
      runs.push_back([&] { return MeasureOk(programs, base_args, base_dir->Path(), kPipeReader); });
    }
    std::vector<std::vector<TSample>> samples;
    Rotate(options.Pairs, runs, samples);
    const bool traced = config.Name.find("untraced") == std::string::npos;
    std::printf("%s (%lld bytes of output)\n", config.Name.c_str(), samples[2].front().OutBytes);
    PrintComparison("standard output /dev/null", samples[0], samples[1], traced);
    PrintComparison("standard output a pipe that the launcher reads", samples[2], samples[3],
                    traced);
    if (base_dir) {
      PrintComparison("the base, standard output a pipe", samples[4], samples[3], traced);
      std::printf("    sensor / base, wall, pair by pair: %s\n",
                  Spread(PairWise(samples[2], samples[4], &TSample::WallMs, true), 3).c_str());
    }
    if (!strace.empty()) {
      const std::string log = options.WorkDir + "/strace.txt";
      const TSyscallCounts floor =
          CountSyscalls(programs, strace, floor_args, "", log, options.SyscallRuns);
      const TSyscallCounts sensor =
          CountSyscalls(programs, strace, sensor_args, dir.Path(), log, options.SyscallRuns);
      PrintSyscalls(floor, sensor, options.SyscallRuns);
    }
  }
  const std::string valgrind = FindProgram("valgrind");
  if (valgrind.empty()) {
    std::printf("user instructions: not counted, valgrind (callgrind) is not installed\n\n");
    return;
  }
  std::printf("XML, untraced, one run each under callgrind\n");
  PrintInstructionsHeader();
  PrintInstructions("szl-floor", CountInstructions(programs, valgrind, options, floor_args, "", 0));
  PrintInstructions("szl-sensor",
                    CountInstructions(programs, valgrind, options, SensorArgs(dir, "bench.prf", {}),
                                      dir.Path(), 0));
  if (base_dir)
    PrintInstructions(
        "base", CountInstructions(programs, valgrind, options,
                                  SensorArgs(*base_dir, "bench.prf", {}), base_dir->Path(), 0));
  std::printf("\n");
}

void SectionScaling(const TPrograms& programs, const TOptions& options) {
  if (programs.S7Peer.empty()) {
    std::printf("scaling: skipped, this build has no s7-peer\n\n");
    return;
  }
  std::printf(
      "scaling: directories of N IDs of group 1 from s7-peer (32-byte SZLs), XML "
      "untraced, %d pairs each; median [p25-p75]\n",
      options.Pairs);
  std::printf("  %5s  %-24s %-24s %-24s %s\n", "N", "floor wall ms", "sensor wall ms",
              "floor CPU ms", "sensor CPU ms");
  struct TRow {
    int N;
    double FloorWall, SensorWall, FloorCpu, SensorCpu;
  };
  std::vector<TRow> rows;
  int octet = 10;
  for (int n : {1, 16, 64, 255}) {
    const std::string address = options.AddressBase + std::to_string(octet++);
    char ids[64];
    std::snprintf(ids, sizeof ids, "ids 0x0100-0x%04X", 0x0100 + n - 1);
    TServer peer({programs.S7Peer, "--address", address, ids}, "s7-peer");
    SensorDir dir(options.WorkDir + "/scaling", programs.Sensor);
    dir.WriteFile("bench.prf", S7Profile(address));
    const auto sensor_args = SensorArgs(dir, "bench.prf", {"Group=1"});
    const std::vector<std::string> floor_args = {programs.Floor, address, "0", "2", "1"};
    CheckSensorRun(programs, dir, sensor_args, "SZL-Listing / Group=1");
    CheckFloorRun(programs, floor_args);
    std::vector<TSample> sensor, floor;
    Alternate(
        options.Pairs, [&] { return MeasureOk(programs, sensor_args, dir.Path()); },
        [&] { return MeasureOk(programs, floor_args); }, sensor, floor);
    auto median = [](const std::vector<TSample>& s, double TSample::*f) {
      return Quantile(Field(s, f), 0.5);
    };
    rows.push_back({n, median(floor, &TSample::WallMs), median(sensor, &TSample::WallMs),
                    median(floor, &TSample::CpuMs), median(sensor, &TSample::CpuMs)});
    std::printf("  %5d  %-24s %-24s %-24s %s\n", n,
                Spread(Field(floor, &TSample::WallMs), 2).c_str(),
                Spread(Field(sensor, &TSample::WallMs), 2).c_str(),
                Spread(Field(floor, &TSample::CpuMs), 2).c_str(),
                Spread(Field(sensor, &TSample::CpuMs), 2).c_str());
  }
  // The cost of an ID is what N IDs cost beyond one, shared out: constant when it is the same
  // for every N.
  std::printf("  cost per ID, (median(N) - median(1)) / (N - 1), in us:\n");
  std::printf("  %5s  %-12s %-12s %-12s %s\n", "N", "floor wall", "sensor wall", "floor CPU",
              "sensor CPU");
  double lo = INFINITY, hi = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    const double ids = rows[i].N - rows[0].N;
    auto per_id = [&](double TRow::*f) { return (rows[i].*f - rows[0].*f) * 1000.0 / ids; };
    const double sensor_wall = per_id(&TRow::SensorWall);
    lo = std::min(lo, sensor_wall);
    hi = std::max(hi, sensor_wall);
    std::printf("  %5d  %-12.1f %-12.1f %-12.1f %.1f\n", rows[i].N, per_id(&TRow::FloorWall),
                sensor_wall, per_id(&TRow::FloorCpu), per_id(&TRow::SensorCpu));
  }
  std::printf("  sensor wall per ID, largest / smallest: %.2f; constant (<= 1.5): %s\n\n", hi / lo,
              Verdict(lo > 0 && hi / lo <= 1.5));
}

// A profile of `lines` lines: key lines, channel-name lines of group 0 (more than the 128 the
// sensor keeps) and comments in turn, CR LF. With `address` it is a usable profile for it;
// without, the run ends at error 1007 once the whole file is read.
void WriteLongProfile(const std::string& path, long lines, const std::string& address) {
  std::ofstream out(path, std::ios::binary);
  long written = 0;
  if (!address.empty()) {
    out << S7Profile(address);
    written = 6;
  }
  for (long i = written; i < lines; ++i) {
    switch (i % 4) {
      case 0:
        out << "* S0." << (i % 256) << ": Channel " << i << "\r\n";
        break;
      case 1:
        out << "Description: Line " << i << "\r\n";
        break;
      case 2:
        out << "; a comment line of the profile, number " << i << "\r\n";
        break;
      default:
        out << "SPS-Profile: Bench " << i << "\r\n";
        break;
    }
  }
}

void SectionProfile(const TPrograms& programs, const TOptions& options) {
  SensorDir dir(options.WorkDir + "/profile", programs.Sensor);
  struct TCase {
    std::string Label;
    std::string File;
    std::string Expect;
  };
  std::vector<TCase> cases;
  for (long lines : {1000L, 1000000L}) {
    const std::string name = "lines-" + std::to_string(lines) + ".prf";
    WriteLongProfile(dir.File(name), lines, "");
    cases.push_back({std::to_string(lines) + " lines, ends at 1007", name, "Error 1007"});
  }
  {
    // One line of 16 MiB: a line of any length is read in the same memory.
    std::ofstream out(dir.File("long-line.prf"), std::ios::binary);
    out << "; " << std::string(16u << 20, 'x') << "\r\n";
    cases.push_back({"1 line of 16 MiB, ends at 1007", "long-line.prf", "Error 1007"});
  }
  std::optional<TServer> sim;
  const std::string address = options.AddressBase + "1";
  try {
    sim.emplace(std::vector<std::string>{programs.PlcSim, "--address", address}, "plc-sim");
    for (long lines : {1000L, 1000000L}) {
      const std::string name = "run-" + std::to_string(lines) + ".prf";
      WriteLongProfile(dir.File(name), lines, address);
      cases.push_back(
          {std::to_string(lines) + " lines, group-0 run", name, "SZL-Listing / Group=0"});
    }
  } catch (const TBenchSkipped& e) {
    std::printf("profile: the runs against plc-sim are skipped: %s\n", e.what());
  }

  std::printf("profile reading, szl-sensor (XML, untraced), %d runs each; median [p25-p75]\n",
              options.ProfileRuns);
  std::map<std::string, double> rss;
  for (const auto& c : cases) {
    const auto args = SensorArgs(dir, c.File, {});
    const TSample check = Measure(programs, args, dir.Path(), dir.File("out.txt"));
    if (check.Status != 0 || dir.ReadFile("out.txt").find(c.Expect) == std::string::npos)
      throw TBenchFailure("the sensor run with " + c.File + " did not end as expected");
    std::vector<TSample> runs;
    for (int i = 0; i < options.ProfileRuns; ++i)
      runs.push_back(MeasureOk(programs, args, dir.Path()));
    rss[c.Label] = Quantile(Field(runs, &TSample::RssKib), 0.5);
    std::printf("  %-34s wall ms %-24s CPU ms %-24s peak KiB %s\n", c.Label.c_str(),
                Spread(Field(runs, &TSample::WallMs), 2).c_str(),
                Spread(Field(runs, &TSample::CpuMs), 2).c_str(),
                Spread(Field(runs, &TSample::RssKib), 0).c_str());
  }
  const double grow = rss["1000000 lines, ends at 1007"] - rss["1000 lines, ends at 1007"];
  // Kept lines would grow it by tens of MiB; page-level noise is a few hundred KiB either way.
  std::printf(
      "  peak memory, 1,000,000 lines beside 1,000: %+.0f KiB; constant (grows by at most "
      "256 KiB): %s\n\n",
      grow, Verdict(grow <= 256));
  fs::remove_all(dir.Path());
}

void PrintMachine(const std::string& pinned) {
  std::string model = "unknown CPU";
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);)
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  long mem_kib = 0;
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  meminfo >> key >> mem_kib;
  std::printf("machine: %ld CPUs, %s, %.1f GiB memory; Snap7 wait: %s; %s\n\n",
              sysconf(_SC_NPROCESSORS_ONLN), model.c_str(),
              static_cast<double>(mem_kib) / (1024.0 * 1024.0), SZL_BENCH_SNAP7_WAIT,
              pinned.c_str());
}

// The goals the anchors are held to: the sensor's group-0 run within these factors of the
// physical limit and of the lean floor, its failing run within this factor of a trivial dynamic
// program's start.
constexpr double kLimitTarget = 1.4;
constexpr double kLeanFloorTarget = 0.90;
constexpr double kFailingTarget = 1.10;

void SectionAnchors(const TPrograms& programs, const TOptions& options, TResults& results) {
  if (programs.LeanFloor.empty() || programs.Noop.empty()) {
    std::printf("anchors: skipped, this build has no static programs (sanitizers)\n\n");
    return;
  }
  if (!results.RttUs) SectionRtt(options, results);
  if (results.Trips == 0) SectionWait(programs, options, results);
  const std::string address = options.AddressBase + "1";
  TServer sim({programs.PlcSim, "--address", address}, "plc-sim");
  SensorDir dir(options.WorkDir + "/anchors", programs.Sensor);
  dir.WriteFile("bench.prf", S7Profile(address));
  const auto sensor_args = SensorArgs(dir, "bench.prf", {});
  const auto failing_args = SensorArgs(dir, "missing.prf", {});  // error 1006, exit code 0
  const std::vector<std::string> floor_args = {programs.Floor, address};
  const std::vector<std::string> lean_args = {programs.LeanFloor, address};
  CheckSensorRun(programs, dir, sensor_args, "SZL-Listing / Group=0");
  CheckFloorRun(programs, floor_args);
  CheckFloorRun(programs, lean_args);
  const std::vector<std::function<TSample()>> runs = {
      [&] { return MeasureOk(programs, sensor_args, dir.Path(), kPipeReader); },
      [&] { return MeasureOk(programs, floor_args, "", kPipeReader); },
      [&] { return MeasureOk(programs, lean_args, "", kPipeReader); },
      [&] { return MeasureOk(programs, {programs.Noop}, "", kPipeReader); },
      [&] { return MeasureOk(programs, failing_args, dir.Path(), kPipeReader); },
      [&] { return MeasureOk(programs, {programs.Trivial}, "", kPipeReader); }};
  std::vector<std::vector<TSample>> samples;
  Rotate(options.Pairs, runs, samples);
  const std::vector<TSample>& sensor = samples[0];
  const std::vector<TSample>& floor = samples[1];
  const std::vector<TSample>& lean = samples[2];
  const std::vector<TSample>& noop = samples[3];
  const std::vector<TSample>& failing = samples[4];
  const std::vector<TSample>& trivial = samples[5];
  const double trips_ms = static_cast<double>(results.Trips) * *results.RttUs / 1000.0;
  // The limit of each round: that round's no-op start plus the run's round trips.
  const auto to_limit = [&](const std::vector<TSample>& run) {
    std::vector<double> v;
    for (size_t i = 0; i < run.size() && i < noop.size(); ++i)
      v.push_back(run[i].WallMs / (noop[i].WallMs + trips_ms));
    return v;
  };
  const auto sensor_to_limit = to_limit(sensor);
  const auto to_lean = PairWise(sensor, lean, &TSample::WallMs, true);
  const auto to_trivial = PairWise(failing, trivial, &TSample::WallMs, true);

  std::printf(
      "anchors: group-0 run against plc-sim, XML untraced, standard output a pipe; %d rounds "
      "of every run, rotating; min / median / max\n",
      options.Pairs);
  std::printf("    wall ms   sensor %s  floor %s  lean floor %s\n",
              Range(Field(sensor, &TSample::WallMs), 2).c_str(),
              Range(Field(floor, &TSample::WallMs), 2).c_str(),
              Range(Field(lean, &TSample::WallMs), 2).c_str());
  std::printf("              static no-op %s; round trips %lu x %.1f us = %.2f ms\n",
              Range(Field(noop, &TSample::WallMs), 2).c_str(), results.Trips, *results.RttUs,
              trips_ms);
  std::printf("    sensor / physical limit  %s  target <= %.2f: %s\n",
              Range(sensor_to_limit, 3).c_str(), kLimitTarget,
              Verdict(Quantile(sensor_to_limit, 0.5) <= kLimitTarget));
  std::printf("    sensor / lean floor      %s  target <= %.2f: %s\n", Range(to_lean, 3).c_str(),
              kLeanFloorTarget, Verdict(Quantile(to_lean, 0.5) <= kLeanFloorTarget));
  std::printf("    sensor / today's floor   %s\n",
              Range(PairWise(sensor, floor, &TSample::WallMs, true), 3).c_str());
  std::printf("    lean floor / limit       %s\n", Range(to_limit(lean), 3).c_str());
  std::printf("  a run that fails at once (no such profile), against szl-trivial (dynamic C)\n");
  std::printf("    wall ms   sensor %s  szl-trivial %s\n",
              Range(Field(failing, &TSample::WallMs), 2).c_str(),
              Range(Field(trivial, &TSample::WallMs), 2).c_str());
  std::printf("    failing sensor / szl-trivial %s  target <= %.2f: %s\n\n",
              Range(to_trivial, 3).c_str(), kFailingTarget,
              Verdict(Quantile(to_trivial, 0.5) <= kFailingTarget));
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: szl-bench [--pairs N] [--profile-runs N] [--exchanges N] [--cpu N|all]\n"
      "                 [--server-cpu N] [--sensor PATH] [--base PATH]\n"
      "                 [--address-base 127.X.Y.] [--work-dir DIR] [SECTION...]\n"
      "  --cpu         the measured runs on CPU N (default: the last); all: no pinning\n"
      "  --server-cpu  the servers on CPU N (default: the one before --cpu)\n"
      "  --sensor      this szl-sensor instead of the one built beside the benchmark\n"
      "                (another build of it, to set a change beside its base)\n"
      "  --base        this szl-sensor too, beside the sensor in start and floor (such\n"
      "                as a build with the shared C++ runtime)\n"
      "sections: rtt wait start floor scaling profile anchors (default: all, in this order)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  TPrograms programs;
  std::vector<std::string> sections;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--pairs" && has_value) {
      options.Pairs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--profile-runs" && has_value) {
      options.ProfileRuns = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--exchanges" && has_value) {
      options.Exchanges = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--address-base" && has_value) {
      options.AddressBase = argv[++i];
    } else if (arg == "--cpu" && has_value) {
      const std::string value = argv[++i];
      options.Cpu = value == "all" ? -1 : std::atoi(value.c_str());
    } else if (arg == "--server-cpu" && has_value) {
      options.ServerCpu = std::atoi(argv[++i]);
    } else if (arg == "--sensor" && has_value) {
      programs.Sensor = fs::absolute(argv[++i]).string();
    } else if (arg == "--base" && has_value) {
      programs.Base = fs::absolute(argv[++i]).string();
    } else if (arg == "--work-dir" && has_value) {
      options.WorkDir = argv[++i];
    } else if (arg == "rtt" || arg == "wait" || arg == "start" || arg == "floor" ||
               arg == "scaling" || arg == "profile" || arg == "anchors") {
      sections.push_back(arg);
    } else {
      return Usage();
    }
  }
  if (!sections.empty()) options.Sections = sections;
  if (options.AddressBase.rfind("127.", 0) != 0) {
    std::fprintf(stderr, "szl-bench: the benchmark only uses loopback addresses (127.X.Y.)\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  fs::create_directories(options.WorkDir);
  std::string pinned;
  try {
    pinned = Pin(options.Cpu, options.ServerCpu);
  } catch (const std::exception& e) {
    pinned = std::string("not pinned: ") + e.what();
  }
  PrintMachine(pinned);
  TResults results;
  try {
    for (const auto& section : options.Sections) {
      if (section == "rtt") SectionRtt(options, results);
      if (section == "wait") SectionWait(programs, options, results);
      if (section == "start") SectionStart(programs, options);
      if (section == "floor") SectionFloor(programs, options);
      if (section == "scaling") SectionScaling(programs, options);
      if (section == "profile") SectionProfile(programs, options);
      if (section == "anchors") SectionAnchors(programs, options, results);
      std::fflush(stdout);
    }
  } catch (const TBenchSkipped& e) {
    std::printf("skipped: %s\n", e.what());
    return kSkipped;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "szl-bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
