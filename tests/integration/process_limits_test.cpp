// The real szl-sensor within the limits that a service manager or a monitoring server sets for
// a process: a file size limit, an address-space limit, a profile far larger than any profile, a
// standard output that nobody reads. Each ends the run with its documented exit code and one
// line on standard error, within the run's bound, never with a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "plc/run_deadline.h"
#include "support/expected_output.h"
#include "support/sensor_dir.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The run's own time, which it counts from its start, and its bound: that and 2 s for what lies
// outside its count, the process's start and end (as in the fault matrix).
constexpr auto kRunTime = std::chrono::seconds(45);
constexpr auto kRunBound = kRunTime + std::chrono::seconds(2);

// A profile whose address the library refuses at once: a whole run without a network.
const std::string kQuickProfile = S7Profile("plc.local");

ProcessResult RunInShell(const SensorDir& dir, const std::string& command,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  return RunProcess({"/bin/sh", "-c", command}, {.working_dir = dir.Path(), .timeout = timeout});
}

std::string WithDir(std::string text, const SensorDir& dir) {
  const size_t at = text.find("{dir}");
  return at == std::string::npos ? text : text.replace(at, 5, dir.Path());
}

// How long a clean run of `command` takes in this test, from the start of its shell to its end.
Clock::duration CleanRunTime(const SensorDir& dir, const std::string& command) {
  const auto start = Clock::now();
  ProcessResult r = RunInShell(dir, command);
  EXPECT_EQ(r.exit_code, 0) << "the clean run: " << r.err;
  return Clock::now() - start;
}

// Under a file size limit the write past it fails (EFBIG, the sensor ignores SIGXFSZ) and the
// run ends as on a full disk, whichever file the write was for.
struct TFileSizeCase {
  const char* name;
  std::string command;
  int exit_code;
  std::string err;  // "{dir}": the base directory
};

void PrintTo(const TFileSizeCase& c, std::ostream* os) { *os << c.name; }

class FileSizeLimit : public ::testing::TestWithParam<TFileSizeCase> {};

TEST_P(FileSizeLimit, EndsTheRunAsAFullDiskDoes) {
  SensorDir dir;
  dir.WriteFile("P.Prf", kQuickProfile);
  ProcessResult r = RunInShell(dir, "ulimit -f 0; exec " + GetParam().command);
  EXPECT_EQ(r.signal, 0) << "not SIGXFSZ";
  EXPECT_EQ(r.exit_code, GetParam().exit_code);
  EXPECT_EQ(r.err, WithDir(GetParam().err, dir));
}

INSTANTIATE_TEST_SUITE_P(
    ProcessLimits, FileSizeLimit,
    ::testing::Values(
        TFileSizeCase{"TraceFile", "./szl-sensor P.Prf Profiler.Prf", 1,
                      "szl-sensor: cannot write {dir}\\Profiler.Trc: File too large\n"},
        TFileSizeCase{"StandardOutputToAFileInThePluginFlavour",
                      "./szl-sensor P.Prf Output=Nagios >out.txt", 3,
                      "szl-sensor: cannot write standard output: File too large\n"}),
    ParamName());

// A good profile followed by hundreds of megabytes: the read stops after the profile limit, so
// the run ends at once with its fault, not after reading the whole file.
TEST(ProcessLimits, HugeProfileIsAFaultAtOnce) {
  SensorDir dir;
  dir.WriteFile("Good.Prf", kQuickProfile);
  {
    std::ofstream huge(dir.File("Huge.Prf"), std::ios::binary);
    huge << kQuickProfile;
    const std::string line_ends(1 << 20, '\n');
    huge << line_ends;
  }
  // The rest sparse: 700 MB that cost the disk nothing.
  fs::resize_file(dir.File("Huge.Prf"), 700u << 20);
  const Clock::duration clean = CleanRunTime(dir, "exec ./szl-sensor Good.Prf");
  const auto start = Clock::now();
  ProcessResult r = RunInShell(dir, "exec ./szl-sensor Huge.Prf");
  const Clock::duration took = Clock::now() - start;
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "szl-sensor: cannot read " + dir.Path() + "\\Huge.Prf: longer than 1048576 bytes\n");
  // The fault comes before the PLC is asked: no longer than a whole clean run, and far within
  // the run's bound.
  EXPECT_LE(took, kRunTime + clean)
      << "ms: " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  std::printf(
      "huge profile: %lld ms, a clean run %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(clean).count()));
}

// A standard output that nobody reads: a pipe that is full before the run begins, its reader
// never reading. The run waits for it until its deadline (the time for its exchanges, which
// keeps the end's reserve), then ends with its fault.
TEST(ProcessLimits, StandardOutputThatNobodyReadsHoldsTheRunUntilItsDeadline) {
  SensorDir dir;
  dir.WriteFile("P.Prf", kQuickProfile);
  const std::string fifo = dir.File("out.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string chunk(4096, 'x');
  while (::write(filler, chunk.data(), chunk.size()) > 0) {
  }
  ::close(filler);
  const Clock::duration clean = CleanRunTime(dir, "exec ./szl-sensor P.Prf >/dev/null");
  const auto start = Clock::now();
  ProcessResult r =
      RunInShell(dir, "exec ./szl-sensor P.Prf >out.fifo", kRunTime + std::chrono::seconds(30));
  const Clock::duration took = Clock::now() - start;
  ::close(reader);
  ASSERT_FALSE(r.timed_out) << "the run did not end by itself";
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "szl-sensor: cannot write standard output: nobody read it by the run's deadline\n");
  EXPECT_GE(took, kRunTime - std::chrono::milliseconds(kRunEndReserveMs))
      << "it waited for a reader as long as the run's exchanges may take";
  EXPECT_LE(took, kRunBound + clean)
      << "ms: " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// What a run under an address-space limit of `kib` KiB did.
enum class TUnderLimit { ulWhole, ulOutOfMemory, ulNotLoaded, ulOther };

TUnderLimit RunUnderLimit(const SensorDir& dir, long kib, std::string& what) {
  ProcessResult r =
      RunInShell(dir, "ulimit -v " + std::to_string(kib) + "; exec ./szl-sensor P.Prf");
  what = "exit " + std::to_string(r.exit_code) + ", signal " + std::to_string(r.signal) +
         ", standard error: " + r.err;
  if (r.exit_code == 0 && r.err.empty() && r.out.ends_with(XmlClosing()))
    return TUnderLimit::ulWhole;
  if (r.exit_code == 1 && r.err == "szl-sensor: out of memory\n") return TUnderLimit::ulOutOfMemory;
  // The dynamic loader could not map the program's libraries: the program never started.
  if (r.exit_code == 127 && r.err.find("error while loading shared libraries") != std::string::npos)
    return TUnderLimit::ulNotLoaded;
  return TUnderLimit::ulOther;
}

// An address-space limit (ulimit -v) below what a run needs. From the smallest limit that lets a
// whole run through down to the one below which the program cannot even be loaded, every run
// ends whole, or with exit code 1 and the one line of memory running out: never by
// std::terminate (exit 134) or another signal. The limits are searched, not fixed, since what a
// run needs depends on the build and the C library.
TEST(ProcessLimits, AddressSpaceLimitEndsTheRunWithItsFaultLine) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit";
  SensorDir dir;
  dir.WriteFile("P.Prf", kQuickProfile);
  std::string what;
  // The smallest limit (in steps of 4 KiB) under which the run is whole.
  long low = 1024;
  long high = 256 * 1024;
  ASSERT_EQ(RunUnderLimit(dir, high, what), TUnderLimit::ulWhole) << what;
  ASSERT_NE(RunUnderLimit(dir, low, what), TUnderLimit::ulWhole) << what;
  while (high - low > 4) {
    const long middle = (low + high) / 2;
    (RunUnderLimit(dir, middle, what) == TUnderLimit::ulWhole ? high : low) = middle;
  }
  int out_of_memory = 0;
  long kib = high;
  for (;; kib -= 4) {
    ASSERT_GT(kib, 0);
    const TUnderLimit result = RunUnderLimit(dir, kib, what);
    if (result == TUnderLimit::ulOutOfMemory) ++out_of_memory;
    if (result != TUnderLimit::ulWhole && result != TUnderLimit::ulOutOfMemory) break;
  }
  EXPECT_GT(out_of_memory, 0) << "no limit made an allocation the fault";
  // Where the runs stop being the sensor's, the program is not loaded: the loader's own
  // message, or at the edge a crash of the loader itself, below which it cannot map the
  // libraries at all.
  const TUnderLimit edge = RunUnderLimit(dir, kib, what);
  if (edge != TUnderLimit::ulNotLoaded) {
    EXPECT_EQ(RunUnderLimit(dir, kib - 16, what), TUnderLimit::ulNotLoaded)
        << kib << " KiB gave " << what;
  }
  std::printf(
      "address-space limits: whole from %ld KiB, out of memory in %d of the limits down to "
      "%ld KiB, not loaded below\n",
      high, out_of_memory, kib);
}

}  // namespace
}  // namespace szl::test
