// A Wine prefix of one test's own, for running the Windows build of the sensor from the native
// test suite. Making a prefix takes Wine some fifteen seconds, so the build tree keeps one
// template prefix, made by the first test that needs it, and each test gets a hard-linked copy
// of it (milliseconds) with registry files of its own. A prefix of its own gives each test its
// own C: drive, so tests that write C:\Prtg_Path.Txt run in parallel. Tests that need neither
// (the fault matrix's Windows runs) share one prefix and its running wineserver instead, which
// saves each run the start of a server and of Wine's background processes.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

namespace szl::test {

class WinePrefix {
 public:
  // Makes the prefix at `path` (an earlier one there is removed first) and starts its wineserver,
  // in the network namespace of the calling thread: Wine's server makes the programs' sockets.
  // On failure `Error()` says why and the prefix is not to be used.
  explicit WinePrefix(std::filesystem::path path);
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;
  ~WinePrefix();  // ends this prefix's wineserver, which would linger for seconds

  // The prefix at `path` that the runs of many tests (processes) share: made once, and its
  // wineserver started when none runs, which then stays for a minute after the last program
  // ends, so that each run costs Wine's start of one program, not a server's. The object leaves
  // the server running; `wineserver -k` in the prefix ends it.
  static std::unique_ptr<WinePrefix> Shared(std::filesystem::path path);

  const std::string& Error() const { return error_; }
  std::filesystem::path DriveC() const { return path_ / "drive_c"; }
  // Makes drive `letter` (such as 'e') stand for the directory `target`.
  void MapDrive(char letter, const std::filesystem::path& target) const;
  // Runs `program` (a path in Windows form, or a Linux path) under Wine in this prefix with
  // `working_dir` (a Linux directory) as its current directory.
  ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& working_dir,
                    std::chrono::milliseconds timeout = std::chrono::minutes(2)) const;
  // Runs the shell script with this prefix's Wine settings, Wine's path in $WINE, for runs
  // that need the shell: closed standard streams, several programs at once.
  ProcessResult RunShell(const std::string& script, const std::filesystem::path& working_dir) const;

 private:
  WinePrefix(std::filesystem::path path, bool shared);

  std::filesystem::path path_;
  bool shared_;
  std::string error_;
};

}  // namespace szl::test
