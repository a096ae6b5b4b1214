// hostile-peer-fuzz: runs the real szl-sensor many times against s7-peer in fuzz mode, each run
// with a seed of its own (the peer draws a random directory and random faults from it). A run
// fails when it crashes, prints anything on standard error (a sanitizer report included), does
// not end within its bound, exits with another code than 0, leaves an output that is not a
// complete XML document of ours, or a trace without its last line, or reports a value that the
// peer's answers did not carry (made up) or leaves at 0 one they carried honestly (lost). Each
// failure prints its seed and how to replay it; the outputs are kept.
//
//   hostile-peer-fuzz --sensor build/asan/src/szl-sensor --peer build/asan/tools/s7-peer/s7-peer
//                     --runs 3000 --seconds 600 [--seed 1] [--jobs 4] [--percent 20] [--work DIR]
//
// With --wine PREFIX the sensor is the Windows build's szl-sensor.exe (snap7.dll beside it),
// run under Wine in that prefix, whose wineserver should already run (wineserver -p) in the
// peer's network namespace.
//
// Exit code 0 when no run failed, 1 when one did, 77 when the peer cannot listen (port 102
// needs root or a network namespace), 2 for a wrong command line.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/loopback_server.h"
#include "support/process.h"
#include "support/sensor_dir.h"

namespace {

namespace fs = std::filesystem;
namespace trace = szl::test::trace;
using szl::test::ChannelXml;
using szl::test::ErrorXml;
using szl::test::LoopbackServer;
using szl::test::ProcessResult;
using szl::test::ReadWholeFile;
using szl::test::SummaryXml;
using szl::test::WithoutTimeStamps;
using szl::test::XmlClosing;
using szl::test::XmlOpening;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string sensor;
  std::string peer;
  long runs = 1000;
  long seconds = 600;
  unsigned long long seed = 1;
  int jobs = 4;
  // The sensor's bound, 45 s from its start; a run may take that plus its process's start and
  // end, which a run that ends at once (`--version`) measures just after it. Past the bound
  // and another minute, a run is killed.
  int run_timeout = 45;
  bool verbose = false;  // one line per run: seed, time, outcome
  int percent = 20;      // of the answers the peer changes
  std::string work = "hostile-peer-fuzz-runs";
  std::string wine_prefix;  // the Windows sensor under Wine in this prefix; empty: native
};

// The output's blocks as the builders give them, with a stand-in for each text and value.
const std::string kAnyText = "\x01";
constexpr int kAnyValue = 987654321;

// The lines of built output, without their CR LF.
std::vector<std::string> LinesOf(const std::string& built) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < built.size();) {
    const size_t end = built.find("\r\n", at);
    lines.push_back(built.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

// A built line as a pattern: the text's stand-in matches any text of one line, the value's any
// byte count, which the pattern captures.
std::string PatternOf(const std::string& line) {
  static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
  std::string pattern = std::regex_replace(line, kSpecial, R"(\$&)");
  for (const auto& [stand_in, any] : {std::pair<std::string, std::string>{kAnyText, "[^\r\n]*"},
                                      {std::to_string(kAnyValue), "(0|[1-9][0-9]*)"}})
    for (size_t at = pattern.find(stand_in); at != std::string::npos;
         at = pattern.find(stand_in, at + any.size()))
      pattern.replace(at, stand_in.size(), any);
  return pattern;
}

// The line of a built block that holds `stand_in`.
std::string LineWith(const std::string& built, const std::string& stand_in) {
  for (const std::string& line : LinesOf(built))
    if (line.find(stand_in) != std::string::npos) return line;
  return {};
}

// The first line of an error block: an output that holds it reports an error.
std::string ErrorMark() { return LinesOf(ErrorXml(kAnyText)).front() + "\r\n"; }

// Why the output is not a complete XML document of the sensor's; empty when it is.
std::string CheckOutput(const std::string& out) {
  static const std::string kChannel = ChannelXml(kAnyText, kAnyValue);
  static const std::regex kLine = [] {
    std::string alternatives;
    for (const std::string& built :
         {XmlOpening(), XmlClosing(), kChannel, ErrorXml(kAnyText), SummaryXml(kAnyText)})
      for (const std::string& line : LinesOf(built))
        alternatives += (alternatives.empty() ? "" : "|") + PatternOf(line);
    return std::regex(alternatives);
  }();
  static const std::regex kResult(PatternOf(LineWith(kChannel, kAnyText)));
  static const std::regex kValue(PatternOf(LineWith(kChannel, std::to_string(kAnyValue))));
  if (!out.starts_with(XmlOpening())) return "the output does not begin with <Prtg>";
  if (!out.ends_with(XmlClosing())) return "the output does not end with </Prtg>";
  std::istringstream lines(out);
  int results = 0;
  int values = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.back() != '\r') return "a line without CR LF";
    line.pop_back();
    if (!std::regex_match(line, kLine)) return "an unexpected line: " + line.substr(0, 80);
    if (std::regex_match(line, kResult)) ++results;
    if (std::smatch value; std::regex_match(line, value, kValue)) {
      ++values;
      if (std::stol(value[1].str()) > 16384) return "a value beyond the read buffer: " + line;
    }
  }
  if (results != values) return "a channel without its value";
  const bool error = out.find(ErrorMark()) != std::string::npos;
  const bool summary = out.find(SummaryXml("(SPS) : SZL-Listing / Group=0")) != std::string::npos;
  if (error == summary) return error ? "an error and a summary" : "neither an error nor a summary";
  return {};
}

std::string CheckTrace(const std::string& trace) {
  static const std::regex kStamp("[0-2][0-9]:[0-5][0-9]:[0-5][0-9] .*\r");
  std::istringstream lines(trace);
  std::string last;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, kStamp)) return "a trace line without time stamp or CR LF";
    last = line;
  }
  if (WithoutTimeStamps(last + "\n") != trace::Ending())
    return "the trace does not end with the end of the connection";
  return {};
}

// What the peer held and sent, from its log: the directory, and each SZL read after it with the
// bytes its answers carried as they were built (a rule may have told the client that more
// follows, and the peer then sends what it has), and whether every answer of the read went out
// as it was built. The directory is the first SZL read of a connection.
struct PeerRun {
  std::optional<std::vector<int>> directory;  // the IDs, as the peer held them
  bool directory_honest = false;              // no answer changed up to and with its read
  struct Read {
    int id = 0;
    long bytes = 0;       // carried by its answers, as built
    bool honest = false;  // its answers unchanged, and every answer before it on the connection
  };
  std::vector<Read> reads;  // the SZL reads after the directory's, in order
};

PeerRun ReadPeerLog(const std::string& log) {
  static const std::regex kSzl(
      R"(request \d+ (szl|next)(?: id=0x([0-9A-F]{4}) index=0x[0-9A-F]{4} bytes=\d+)?(?: ids=(\S*))?(?: data=(\d+))?)");
  PeerRun run;
  std::istringstream lines(log);
  bool clean = true;            // no answer changed on this connection so far
  bool in_directory = false;    // the last request was of the directory's read
  bool directory_read = false;  // on this connection
  PeerRun::Read* read = nullptr;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (line.starts_with("connection ")) {
      clean = true;
      read = nullptr;
      in_directory = directory_read = false;
    } else if (line.starts_with("  ")) {
      clean = false;  // this answer, and with it what follows on the connection
      if (read) read->honest = false;
      if (in_directory) run.directory_honest = false;
    } else if (std::regex_match(line, m, kSzl)) {
      const long data = m[4].matched ? std::stol(m[4].str()) : 0;
      if (m[1] == "next") {
        if (read) read->bytes += data;
      } else if (!directory_read) {
        directory_read = in_directory = true;
        read = nullptr;
        run.directory.emplace();
        std::istringstream ids(m[3].str());
        for (std::string item; std::getline(ids, item, ',');)
          run.directory->push_back(std::stoi(item, nullptr, 16));
        run.directory_honest = clean;
        run.reads.clear();
      } else {
        in_directory = false;
        run.reads.push_back({std::stoi(m[2].str(), nullptr, 16), data, clean});
        read = &run.reads.back();
      }
    } else if (line.starts_with("request ")) {
      read = nullptr;  // a request of another kind ends the read
      in_directory = false;
    }
  }
  return run;
}

// The values of a run held against what the peer sent: a value that is not what the peer's
// answers carried for its SZL is made up; a value the peer answered honestly, on a connection still
// in step, that the output leaves at 0 is lost. Only group 0's channels are looked at (the fuzz
// runs use group 0). An SZL shorter than its 4-byte header, or larger than the sensor's 16 KiB, is
// no honest answer.
struct ValueCheck {
  long made_up = 0;
  long lost = 0;
  std::string first;  // the first made-up or lost value, described
};

ValueCheck CheckValues(const std::string& out, const PeerRun& peer) {
  static const std::regex kChannel(
      R"(<Result><Channel>S0\.(\d+):[^\r]*\r\n(?:[^\r]*\r\n){2}<Value>(\d+)</Value>)");
  ValueCheck check;
  auto note = [&](long& count, const std::string& what) {
    if (check.first.empty()) check.first = what;
    ++count;
  };
  const bool time_used_up = out.find("Error 1009:") != std::string::npos;
  std::vector<std::pair<int, long>> channels;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kChannel);
       it != std::sregex_iterator(); ++it)
    channels.emplace_back(std::stoi((*it)[1].str()), std::stol((*it)[2].str()));
  auto honest_size = [](long bytes) { return bytes >= 4 && bytes <= 16384; };

  std::vector<int> expected;  // the channels of the directory the peer held
  const bool listable = peer.directory && peer.directory->size() <= 255;
  if (listable)
    for (int id : *peer.directory)
      if (id >> 8 == 0) expected.push_back(id & 0xFF);
  if (channels.empty()) {
    if (listable && peer.directory_honest && !time_used_up && !expected.empty())
      note(check.lost,
           "no channel, where the peer's honest directory held " + std::to_string(expected.size()));
    return check;
  }
  std::vector<int> numbers;
  for (const auto& channel : channels) numbers.push_back(channel.first);
  if (!listable || numbers != expected) {
    note(check.made_up, "channels that are not the peer's directory");
    return check;
  }
  for (size_t k = 0; k < channels.size(); ++k) {
    const auto [number, value] = channels[k];
    const PeerRun::Read* read = k < peer.reads.size() ? &peer.reads[k] : nullptr;
    const std::string name = "S0." + std::to_string(number) + " = " + std::to_string(value);
    if (read && read->id != number) {
      note(check.made_up, name + ": the " + std::to_string(k + 1) + "th read was of another SZL");
    } else if (value != 0) {
      if (!read || value != read->bytes || !honest_size(read->bytes))
        note(check.made_up,
             name + (read ? ", the peer's answers carried " + std::to_string(read->bytes)
                          : ", never read"));
    } else if (read && read->honest && honest_size(read->bytes) && !time_used_up) {
      note(check.lost, name + ", the peer answered " + std::to_string(read->bytes) + " honestly");
    }
  }
  return check;
}

struct Totals {
  std::mutex mutex;
  long runs = 0;
  long failures = 0;
  long with_error = 0;
  long values = 0;
  long made_up = 0;
  long lost = 0;
  long max_ms = 0;
  long total_ms = 0;
  bool cannot_listen = false;
  std::string listen_error;
};

class Worker {
 public:
  // 127.255.x.y is never the address of another test (those lie in 127.1-254.x.y); x comes
  // from the process id, so that two fuzz runs at once (two build trees) rarely meet.
  Worker(const Options& options, int index, Totals& totals)
      : o_(options),
        totals_(totals),
        index_(index),
        host_(static_cast<int>(getpid() % 254)),
        base_((fs::absolute(o_.work) / ("job" + std::to_string(index))).string(),
              fs::absolute(o_.sensor).string()),
        dir_(base_.Path()) {
    NextAddress();
    // The Windows sensor is installed as a user installs it: the program and its library in
    // the base directory, which the sensor knows by its own file there.
    if (!o_.wine_prefix.empty()) {
      const fs::path program = fs::absolute(o_.sensor);
      for (const fs::path& file : {program, program.parent_path() / "snap7.dll"})
        fs::copy_file(file, dir_ / file.filename(), fs::copy_options::overwrite_existing);
    }
  }

  // True when the run could be made (the peer listened), whatever its outcome.
  bool Run(unsigned long long seed) {
    const std::string log = (dir_ / "peer.log").string();
    std::optional<LoopbackServer> peer;
    for (int attempt = 0;; ++attempt) {
      peer.emplace(std::vector<std::string>{
          o_.peer, "--address", address_, "--seconds", std::to_string(o_.run_timeout + 20), "--log",
          log, "fuzz " + std::to_string(seed) + " " + std::to_string(o_.percent)});
      if (peer->Running()) break;
      const std::string& err = peer->Error();
      if (err.find("already in use") != std::string::npos && attempt < 20) {
        NextAddress();  // another fuzz run's peer has this one
        continue;
      }
      std::lock_guard lock(totals_.mutex);
      totals_.cannot_listen = true;
      totals_.listen_error = err;
      std::printf("job %d stopped: %s", index_, err.c_str());
      return false;
    }
    fs::remove(dir_ / "Profiler.Trc");
    // Every fourth run is a LOGO! module's: connected by TSAPs, with no retry and no clock.
    const bool logo = seed % 4 == 0;
    const std::vector<std::string> logo_lines = {"SPS-Type...: LOGO!", "SPS-Local..: 01.00",
                                                 "SPS-Remote.: 02.00"};
    base_.WriteFile("Fuzz.Prf",
                    szl::test::S7Profile(address_, logo ? logo_lines : std::vector<std::string>{}));
    const auto start = Clock::now();
    // The native sensor, or the Windows one under Wine.
    const auto run = [&](const std::vector<std::string>& args, std::chrono::seconds timeout) {
      if (o_.wine_prefix.empty()) return base_.Run(args, timeout);
      std::vector<std::string> argv = {"/usr/bin/env",
                                       "-u",
                                       "DISPLAY",
                                       "WINEPREFIX=" + o_.wine_prefix,
                                       "WINEARCH=win64",
                                       "WINEDEBUG=-all",
                                       "WINEDLLOVERRIDES=mscoree,mshtml=",
                                       "wine",
                                       "szl-sensor.exe"};
      argv.insert(argv.end(), args.begin(), args.end());
      return szl::test::RunProcess(argv, {.working_dir = base_.Path(), .timeout = timeout});
    };
    ProcessResult r =
        run({"Fuzz.Prf", "Group=0", "Profiler.Prf"}, std::chrono::seconds(o_.run_timeout + 60));
    const auto took = Clock::now() - start;
    const long ms =
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    const int peer_exit = peer->Stop();
    // Only a run past the sensor's own bound needs the start-up's time to be judged.
    const bool past_bound =
        took > std::chrono::seconds(o_.run_timeout) &&
        took > std::chrono::seconds(o_.run_timeout) + szl::test::WallTimeOf([&] {
                 return run({"--version"}, std::chrono::seconds(60));
               });

    std::string why;
    if (r.timed_out || past_bound)
      why = "the run did not end within " + std::to_string(o_.run_timeout) +
            " s and its start-up (" + std::to_string(ms) + " ms)";
    else if (r.signal)
      why = "the sensor was ended by signal " + std::to_string(r.signal);
    else if (r.exit_code != 0)
      why = "exit code " + std::to_string(r.exit_code);
    else if (!r.err.empty())
      why = "standard error: " + r.err.substr(0, r.err.find('\n'));
    else if (std::string o = CheckOutput(r.out); !o.empty())
      why = o;
    else if (std::string t = CheckTrace(base_.ReadFile("Profiler.Trc")); !t.empty())
      why = t;
    else if (peer_exit != 0)
      why = "the peer itself failed (exit " + std::to_string(peer_exit) + ")";
    const ValueCheck values = CheckValues(r.out, ReadPeerLog(ReadWholeFile(log)));
    if (why.empty() && !values.first.empty()) why = values.first;

    std::lock_guard lock(totals_.mutex);
    ++totals_.runs;
    totals_.total_ms += ms;
    totals_.max_ms = std::max(totals_.max_ms, ms);
    if (r.out.find(ErrorMark()) != std::string::npos) ++totals_.with_error;
    totals_.made_up += values.made_up;
    totals_.lost += values.lost;
    for (size_t at = r.out.find("<Value>"); at != std::string::npos;
         at = r.out.find("<Value>", at + 1))
      ++totals_.values;
    if (o_.verbose) {
      const size_t text = r.out.find("<Text>");
      std::printf("seed %llu %ld ms %s\n", seed, ms,
                  text == std::string::npos
                      ? "-"
                      : r.out.substr(text, r.out.find('\r', text) - text).c_str());
    }
    if (!why.empty()) {
      ++totals_.failures;
      const fs::path keep = fs::absolute(o_.work) / ("failure-seed-" + std::to_string(seed));
      fs::create_directories(keep);
      std::ofstream(keep / "stdout.txt", std::ios::binary) << r.out;
      std::ofstream(keep / "stderr.txt", std::ios::binary) << r.err;
      fs::copy_file(dir_ / "peer.log", keep / "peer.log", fs::copy_options::overwrite_existing);
      fs::copy_file(dir_ / "Fuzz.Prf", keep / "Fuzz.Prf", fs::copy_options::overwrite_existing);
      if (fs::exists(dir_ / "Profiler.Trc"))
        fs::copy_file(dir_ / "Profiler.Trc", keep / "Profiler.Trc",
                      fs::copy_options::overwrite_existing);
      std::printf(
          "FAIL seed %llu: %s\n  replay: s7-peer --address 127.0.0.1 'fuzz %llu %d' and "
          "szl-sensor Fuzz.Prf Group=0 Profiler.Prf with the kept %s profile, its address made "
          "127.0.0.1; outputs kept in %s\n",
          seed, why.c_str(), seed, o_.percent, logo ? "LOGO!" : "S7", keep.string().c_str());
      std::fflush(stdout);
    }
    return true;
  }

 private:
  void NextAddress() {
    host_ = (host_ + 1) % 254;
    address_ = "127.255." + std::to_string(host_) + "." + std::to_string(index_ + 1);
  }

  const Options& o_;
  Totals& totals_;
  int index_;
  int host_;
  std::string address_;
  szl::test::SensorDir base_;  // the job's base directory, used by each of its runs in turn
  fs::path dir_;               // base_'s path
};

bool Number(const char* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return *end == '\0' && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long long n = 0;
    if (arg == "--verbose") {
      o.verbose = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "hostile-peer-fuzz: %s needs a value\n", arg.c_str());
      return 2;
    }
    const char* value = argv[++i];
    if (arg == "--sensor") {
      o.sensor = value;
    } else if (arg == "--peer") {
      o.peer = value;
    } else if (arg == "--work") {
      o.work = value;
    } else if (arg == "--wine") {
      o.wine_prefix = fs::absolute(value).string();
    } else if (Number(value, n) && arg == "--runs") {
      o.runs = static_cast<long>(n);
    } else if (Number(value, n) && arg == "--seconds") {
      o.seconds = static_cast<long>(n);
    } else if (Number(value, n) && arg == "--seed") {
      o.seed = static_cast<unsigned long long>(n);
    } else if (Number(value, n) && n >= 1 && n <= 64 && arg == "--jobs") {
      o.jobs = static_cast<int>(n);
    } else if (Number(value, n) && n <= 100 && arg == "--percent") {
      o.percent = static_cast<int>(n);
    } else if (Number(value, n) && n >= 1 && arg == "--run-timeout") {
      o.run_timeout = static_cast<int>(n);
    } else {
      std::fprintf(stderr, "hostile-peer-fuzz: cannot use %s %s\n", arg.c_str(), value);
      return 2;
    }
  }
  if (o.sensor.empty() || o.peer.empty()) {
    std::fprintf(
        stderr,
        "usage: hostile-peer-fuzz --sensor PATH --peer PATH [--runs N] [--seconds T] "
        "[--seed S] [--jobs J] [--percent P] [--run-timeout T] [--work DIR] [--verbose]\n");
    return 2;
  }

  Totals totals;
  std::atomic<long> next{0};
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(o.seconds);
  std::vector<std::thread> threads;
  for (int j = 0; j < o.jobs; ++j) {
    threads.emplace_back([&, j] {
      Worker worker(o, j, totals);
      for (long i; (i = next++) < o.runs && Clock::now() < deadline;)
        if (!worker.Run(o.seed + static_cast<unsigned long long>(i))) return;
    });
  }
  for (auto& t : threads) t.join();
  const long elapsed = static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());

  if (totals.cannot_listen && totals.runs == 0) {
    std::printf("hostile-peer fuzz skipped: s7-peer could not listen: %s\n",
                totals.listen_error.c_str());
    return 77;
  }
  std::printf(
      "hostile-peer fuzz: %ld runs from seed %llu in %ld s with %d jobs; %ld reported an "
      "error; %ld values, %ld made up, %ld lost; longest run %ld ms, mean %ld ms; %ld failed\n",
      totals.runs, o.seed, elapsed, o.jobs, totals.with_error, totals.values, totals.made_up,
      totals.lost, totals.max_ms, totals.runs ? totals.total_ms / totals.runs : 0, totals.failures);
  return totals.failures == 0 && !totals.cannot_listen ? 0 : 1;
}
