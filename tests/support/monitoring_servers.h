// Icinga 2 and Nagios 4 as real servers for the tests: each started with a configuration of its
// own in a scratch folder (its own state, log, spool and run files; Icinga's API on a loopback
// address of the test's own, Nagios' command file), checks forced one at a time and what the
// server recorded of each read back (server_record.py). Debian's packages start the server as
// root and let it drop to the account `nagios`, which then runs the checks: so do these, when
// the tests run as root; as another user the server keeps that user.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "process.h"

namespace szl::test {

// The account that runs the servers' checks: `nagios` for a test run as root, else the test's
// own. Empty when root runs the tests and there is no account `nagios`.
std::string ServerAccount();

// Gives `path` and everything below it to the server account (a no-op when the tests do not run
// as root), as an admin gives the sensor's folder to the account that runs it.
void GiveToServerAccount(const std::filesystem::path& path);

// What a server is and does to be started; the two servers below.
class MonitoringServer {
 public:
  MonitoringServer(const MonitoringServer&) = delete;
  MonitoringServer& operator=(const MonitoringServer&) = delete;
  // Stops the server and every process it left in its process group.
  virtual ~MonitoringServer();

  // Why the server cannot run on this machine (a package or the account missing): for
  // GTEST_SKIP. Empty when it could be started.
  const std::string& SkipReason() const { return skip_reason_; }
  // Why it did not start although it could have (its configuration refused, its log's end):
  // a failure, not a skip. Empty when it runs.
  const std::string& StartError() const { return start_error_; }
  bool Running() const { return pid_ > 0 && start_error_.empty(); }
  const std::filesystem::path& Dir() const { return dir_; }

  // Forces a check of `service` on `host`, waits for its result, at most `seconds`, and gives
  // what the server recorded of it: server_record.py's record on standard output (the form of
  // RunnerReport, exit_code 0), or its reason on standard error.
  virtual ProcessResult Check(const std::string& host, const std::string& service,
                              int seconds = 60) const = 0;

 protected:
  explicit MonitoringServer(std::filesystem::path dir);
  // Starts argv in a process group of its own, in the root directory as a system service is,
  // standard output and error into `log`.
  void Start(const std::vector<std::string>& argv, const std::filesystem::path& log);
  // Waits until ready() or the time runs out or the server ends; StartError() then says why.
  void AwaitReady(const std::function<bool()>& ready, const std::filesystem::path& log);
  // The record reader's own command line (python3 server_record.py).
  static std::vector<std::string> RecordCommand();

  std::filesystem::path dir_;
  std::string skip_reason_;
  std::string start_error_;
  int pid_ = -1;
};

// Icinga 2 (/usr/sbin/icinga2), its API on `address`:5665 with a user of the test's own.
class Icinga2Server : public MonitoringServer {
 public:
  // Lays out `dir` anew: the main configuration, which includes `objects` (the hosts, commands
  // and services), the API's certificate, and the data, cache, log, spool and run folders that
  // Debian's package has below /var, then starts the daemon and waits until its API listens.
  // The certificate and its key are made once into `certificates`, and taken from there.
  Icinga2Server(const std::filesystem::path& dir, std::string address, const std::string& objects,
                const std::filesystem::path& certificates);
  ProcessResult Check(const std::string& host, const std::string& service,
                      int seconds = 60) const override;

 private:
  std::string address_;
};

// Nagios 4 (/usr/sbin/nagios4) with status.dat written every second and a perfdata file.
class Nagios4Server : public MonitoringServer {
 public:
  // Lays out `dir` anew: nagios.cfg, the objects file with a time period `24x7`, a contact and
  // the templates `generic-host` and `generic-service` that a stock configuration has, then
  // `objects`; starts the daemon and waits until its command file is there.
  Nagios4Server(const std::filesystem::path& dir, const std::string& objects);
  ProcessResult Check(const std::string& host, const std::string& service,
                      int seconds = 60) const override;
};

// The code block of the manual (docs/manual.md) whose first line begins with `first_line`,
// without its fences; empty when the manual has none.
std::string ManualBlock(const std::string& manual, const std::string& first_line);

}  // namespace szl::test
