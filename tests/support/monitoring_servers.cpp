#include "monitoring_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include "files.h"

namespace szl::test {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kIcinga2 = "/usr/sbin/icinga2";
const char* const kNagios4 = "/usr/sbin/nagios4";
const char* const kNodeName = "szl-suite";  // Icinga's own endpoint, and its certificate's CN
const char* const kApiUser = "suite";
const char* const kApiPassword = "suite";
const int kApiPort = 5665;

// How long a server may take to start: both are ready within a second on an idle machine.
constexpr auto kStartTime = std::chrono::seconds(30);

std::string Tail(const fs::path& log) {
  const std::string text = ReadWholeFile(log);
  return text.size() > 3000 ? "..." + text.substr(text.size() - 3000) : text;
}

std::string MissingCommon() {
  if (!fs::exists(SZL_PYTHON3))
    return "python3 (apt package python3), which reads back what the servers recorded, was not "
           "found";
  if (ServerAccount().empty())
    return "there is no account nagios, which Debian's servers run their checks as";
  return "";
}

bool Listens(const std::string& address, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return ok;
}

}  // namespace

std::string ServerAccount() {
  if (geteuid() != 0) {
    const passwd* self = getpwuid(geteuid());
    return self ? self->pw_name : std::to_string(geteuid());
  }
  return getpwnam("nagios") ? "nagios" : "";
}

void GiveToServerAccount(const fs::path& path) {
  if (geteuid() != 0) return;
  const passwd* account = getpwnam(ServerAccount().c_str());
  if (!account) throw std::runtime_error("no account " + ServerAccount());
  auto give = [&](const fs::path& p) {
    if (lchown(p.c_str(), account->pw_uid, account->pw_gid) != 0)
      throw std::runtime_error("chown " + p.string() + ": " + std::strerror(errno));
  };
  give(path);
  if (fs::is_directory(fs::symlink_status(path)))
    for (const auto& entry : fs::recursive_directory_iterator(path)) give(entry.path());
}

MonitoringServer::MonitoringServer(fs::path dir) : dir_(std::move(dir)) {}

MonitoringServer::~MonitoringServer() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // What is left of the group (Icinga's workers, a check still running) goes too.
  kill(-pid_, SIGKILL);
  if (ended == 0) waitpid(pid_, &status, 0);
}

void MonitoringServer::Start(const std::vector<std::string>& argv, const fs::path& log) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (chdir("/") != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);  // also in the parent, so that the group is there before any kill
  pid_ = pid;
}

void MonitoringServer::AwaitReady(const std::function<bool()>& ready, const fs::path& log) {
  const auto deadline = Clock::now() + kStartTime;
  for (;;) {
    if (ready()) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      start_error_ = "the server ended while starting:\n" + Tail(log);
      return;
    }
    if (Clock::now() > deadline) {
      start_error_ = "the server was not ready within 30 s:\n" + Tail(log);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> MonitoringServer::RecordCommand() {
  return {SZL_PYTHON3, SZL_SERVER_RECORD};
}

Icinga2Server::Icinga2Server(const fs::path& dir, std::string address, const std::string& objects,
                             const fs::path& certificates)
    : MonitoringServer(dir), address_(std::move(address)) {
  skip_reason_ = MissingCommon();
  if (!fs::exists(kIcinga2))
    skip_reason_ = "Icinga 2 (apt package icinga2) is not installed: no " + std::string(kIcinga2);
  if (!skip_reason_.empty()) return;
  fs::remove_all(dir_);
  const std::string d = dir_.string();
  for (const char* folder : {"etc", "data/certs", "cache", "log", "spool/tmp", "run"})
    fs::create_directories(dir_ / folder);
  WriteWholeFile(dir_ / "etc/icinga2.conf",
                 "const NodeName = \"" + std::string(kNodeName) +
                     "\"\n"
                     "const ZoneName = NodeName\n"
                     "object Endpoint NodeName {}\n"
                     "object Zone ZoneName { endpoints = [ NodeName ] }\n"
                     "object CheckerComponent \"checker\" {}\n"
                     "object FileLogger \"main-log\" {\n"
                     "  severity = \"information\"\n"
                     "  path = \"" +
                     d + "/log/icinga2.log\"\n}\n" +
                     "object ApiListener \"api\" {\n  bind_host = \"" + address_ +
                     "\"\n  bind_port = " + std::to_string(kApiPort) + "\n}\n" +
                     "object ApiUser \"" + kApiUser + "\" {\n  password = \"" + kApiPassword +
                     "\"\n  permissions = [ \"*\" ]\n}\n" + "include \"objects.conf\"\n");
  WriteWholeFile(dir_ / "etc/objects.conf", objects);
  GiveToServerAccount(dir_);

  // Where Debian's package keeps them below /var and /run, each in this folder instead.
  std::vector<std::string> defines;
  for (const auto& [name, path] : std::vector<std::pair<std::string, std::string>>{
           {"DataDir", "/data"},
           {"CacheDir", "/cache"},
           {"LogDir", "/log"},
           {"SpoolDir", "/spool"},
           {"InitRunDir", "/run"},
           {"StatePath", "/data/icinga2.state"},
           {"ModAttrPath", "/data/modified-attributes.conf"},
           {"VarsPath", "/cache/icinga2.vars"},
           {"ObjectsPath", "/cache/icinga2.debug"},
           {"PidPath", "/run/icinga2.pid"},
           {"ZonesDir", "/etc/zones.d"}})
    defines.push_back("-DConfiguration." + name + "=" + d + path);
  defines.push_back("-DConfiguration.RunAsUser=" + ServerAccount());
  defines.push_back("-DConfiguration.RunAsGroup=" + ServerAccount());

  // The API's certificate, self-signed, as its own CA: made once into `certificates` and kept
  // there, since `pki new-cert` makes an RSA key of 4096 bits, about 2 s of one core, and far
  // more on a busy machine.
  const std::string cn = kNodeName;
  const fs::path key = certificates / (cn + ".key");
  const fs::path crt = certificates / (cn + ".crt");
  if (!fs::exists(key) || !fs::exists(crt)) {
    fs::remove_all(certificates);
    fs::create_directories(certificates);
    GiveToServerAccount(certificates);  // `pki` writes as the account
    ProcessOptions options;
    options.timeout = std::chrono::minutes(5);
    ProcessResult made = RunProcess(
        {kIcinga2, "pki", "new-cert", "--cn", cn, "--key", key.string(), "--cert", crt.string()},
        options);
    if (made.exit_code != 0) {
      start_error_ = "icinga2 pki new-cert" + std::string(made.timed_out ? " timed out: " : ": ") +
                     made.out + made.err;
      fs::remove_all(certificates);
      return;
    }
  }
  const fs::path certs = dir_ / "data/certs";
  fs::copy_file(key, certs / key.filename());
  fs::copy_file(crt, certs / crt.filename());
  fs::copy_file(crt, certs / "ca.crt");
  GiveToServerAccount(certs);

  std::vector<std::string> argv = {kIcinga2, "daemon", "-c", d + "/etc/icinga2.conf"};
  argv.insert(argv.end(), defines.begin(), defines.end());
  const fs::path log = dir_ / "log/console.log";
  Start(argv, log);
  AwaitReady([this] { return Listens(address_, kApiPort); }, log);
}

ProcessResult Icinga2Server::Check(const std::string& host, const std::string& service,
                                   int seconds) const {
  std::vector<std::string> argv = RecordCommand();
  argv.insert(argv.end(), {"icinga2", "https://" + address_ + ":" + std::to_string(kApiPort),
                           kApiUser, kApiPassword, host, service, std::to_string(seconds)});
  ProcessOptions options;
  options.timeout = std::chrono::seconds(seconds + 10);
  return RunProcess(argv, options);
}

Nagios4Server::Nagios4Server(const fs::path& dir, const std::string& objects)
    : MonitoringServer(dir) {
  skip_reason_ = MissingCommon();
  if (!fs::exists(kNagios4))
    skip_reason_ =
        "Nagios 4 (apt package nagios4-core) is not installed: no " + std::string(kNagios4);
  if (!skip_reason_.empty()) return;
  fs::remove_all(dir_);
  const std::string d = dir_.string();
  for (const char* folder : {"tmp", "checkresults"}) fs::create_directories(dir_ / folder);
  WriteWholeFile(
      dir_ / "nagios.cfg",
      "log_file=" + d + "/nagios.log\n" +                         //
          "cfg_file=" + d + "/objects.cfg\n" +                    //
          "object_cache_file=" + d + "/objects.cache\n" +         //
          "precached_object_file=" + d + "/objects.precache\n" +  //
          "status_file=" + d + "/status.dat\n" +                  //
          "status_update_interval=1\n" +                          //
          "nagios_user=" + ServerAccount() + "\n" +               //
          "nagios_group=" + ServerAccount() + "\n" +              //
          "check_external_commands=1\n" +                         //
          "command_file=" + d + "/nagios.cmd\n" +                 //
          "query_socket=" + d + "/nagios.qh\n" +                  //
          "lock_file=" + d + "/nagios.lock\n" +                   //
          "temp_file=" + d + "/nagios.tmp\n" +                    //
          "temp_path=" + d + "/tmp\n" +                           //
          "check_result_path=" + d + "/checkresults\n" +          //
          "check_result_reaper_frequency=1\n" +                   //
          "retain_state_information=0\n" +                        //
          "state_retention_file=" + d + "/retention.dat\n" +      //
          "use_syslog=0\n" +                                      //
          "enable_notifications=0\n" +                            //
          "execute_host_checks=0\n" +                             //
          "process_performance_data=1\n" +                        //
          "service_perfdata_file=" + d + "/service-perfdata\n" +  //
          "service_perfdata_file_template="
          "$LASTSERVICECHECK$\\t$HOSTNAME$\\t$SERVICEDESC$\\t$SERVICEPERFDATA$\\t$SERVICESTATEID$\n"
          "service_perfdata_file_mode=a\n");
  WriteWholeFile(dir_ / "objects.cfg",
                 "define timeperiod {\n  timeperiod_name 24x7\n  alias 24x7\n"
                 "  sunday 00:00-24:00\n  monday 00:00-24:00\n  tuesday 00:00-24:00\n"
                 "  wednesday 00:00-24:00\n  thursday 00:00-24:00\n  friday 00:00-24:00\n"
                 "  saturday 00:00-24:00\n}\n"
                 "define command {\n  command_name do-nothing\n  command_line /bin/true\n}\n"
                 "define contact {\n  contact_name nobody\n  host_notifications_enabled 0\n"
                 "  service_notifications_enabled 0\n  host_notification_period 24x7\n"
                 "  service_notification_period 24x7\n  host_notification_options n\n"
                 "  service_notification_options n\n  host_notification_commands do-nothing\n"
                 "  service_notification_commands do-nothing\n}\n"
                 "define host {\n  name generic-host\n  register 0\n  max_check_attempts 1\n"
                 "  check_period 24x7\n  contacts nobody\n  notification_period 24x7\n"
                 "  active_checks_enabled 0\n}\n"
                 // Checks come when forced: the first scheduled one is an hour away at most.
                 "define service {\n  name generic-service\n  register 0\n"
                 "  max_check_attempts 1\n  check_interval 60\n  retry_interval 60\n"
                 "  check_period 24x7\n  notification_period 24x7\n  contacts nobody\n}\n" +
                     objects);
  GiveToServerAccount(dir_);
  const fs::path log = dir_ / "console.log";
  Start({kNagios4, d + "/nagios.cfg"}, log);
  AwaitReady(
      [this] {
        struct stat st {};
        return stat((dir_ / "nagios.cmd").c_str(), &st) == 0 && S_ISFIFO(st.st_mode) &&
               fs::exists(dir_ / "status.dat");
      },
      log);
}

ProcessResult Nagios4Server::Check(const std::string& host, const std::string& service,
                                   int seconds) const {
  std::vector<std::string> argv = RecordCommand();
  argv.insert(argv.end(),
              {"nagios4", (dir_ / "nagios.cmd").string(), (dir_ / "status.dat").string(),
               (dir_ / "service-perfdata").string(), host, service, std::to_string(seconds)});
  ProcessOptions options;
  options.timeout = std::chrono::seconds(seconds + 10);
  return RunProcess(argv, options);
}

std::string ManualBlock(const std::string& manual, const std::string& first_line) {
  bool in_block = false;
  std::string block;
  for (size_t at = 0; at < manual.size();) {
    size_t next = manual.find('\n', at);
    next = next == std::string::npos ? manual.size() : next + 1;
    const std::string line = manual.substr(at, next - at);
    at = next;
    if (line.rfind("```", 0) == 0) {
      if (in_block && block.rfind(first_line, 0) == 0) return block;
      in_block = !in_block;
      block.clear();
    } else if (in_block) {
      block += line;
    }
  }
  return "";
}

}  // namespace szl::test
