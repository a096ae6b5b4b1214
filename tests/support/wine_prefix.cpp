#include "wine_prefix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <system_error>

namespace szl::test {
namespace fs = std::filesystem;
namespace {

// Wine without a display and without the prompts to install Mono and Gecko, which a console
// program never needs, and without its debug chatter on standard error. Wine reads the names of
// files and the arguments it is given in the charset of the locale, so the locale is one whose
// charset is UTF-8, as the tests' names are: under C or POSIX, Wine would take "Прессы" for
// other characters. Its Windows side then has the ANSI code page 1252.
std::vector<std::string> WineCommand(const fs::path& prefix, std::vector<std::string> command) {
  std::vector<std::string> argv = {SZL_ENV_PROGRAM,
                                   "-u",
                                   "DISPLAY",
                                   "-u",
                                   "WAYLAND_DISPLAY",
                                   "LC_ALL=C.UTF-8",
                                   "WINEPREFIX=" + prefix.string(),
                                   "WINEARCH=win64",
                                   "WINEDEBUG=-all",
                                   "WINEDLLOVERRIDES=mscoree,mshtml="};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

std::string Tail(const std::string& text) {
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// Holds an exclusive lock on a file while it lives.
class TFileLock {
 public:
  explicit TFileLock(const std::string& path)
      : fd_(::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  ~TFileLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

// The template prefix, made on first use; tests started in parallel wait for the one making it.
// Empty on success, else why it could not be made.
std::string EnsureTemplate(const fs::path& prefix) {
  const fs::path ready = prefix / ".szl-template-ready";
  fs::create_directories(prefix.parent_path());
  TFileLock lock(prefix.string() + ".lock");
  if (fs::exists(ready)) return {};

  const fs::path work = prefix.string() + ".new";
  fs::remove_all(work);
  fs::remove_all(prefix);
  ProcessResult boot = RunProcess(WineCommand(work, {SZL_WINE, "wineboot", "--init"}),
                                  {.working_dir = {}, .timeout = std::chrono::minutes(5)});
  // wineboot returns before its wineserver has written the registry to disk.
  RunProcess(WineCommand(work, {SZL_WINESERVER, "-w"}),
             {.working_dir = {}, .timeout = std::chrono::minutes(2)});
  if (boot.exit_code != 0 || !fs::exists(work / "system.reg") ||
      !fs::exists(work / "drive_c" / "windows" / "system32")) {
    return "wineboot could not make a Wine prefix (exit code " + std::to_string(boot.exit_code) +
           (boot.timed_out ? ", timed out" : "") + "): " + Tail(boot.err);
  }
  std::ofstream(work / ready.filename()) << "made by wineboot --init\n";
  fs::rename(work, prefix);
  return {};
}

// A copy of the template at `path`, hard-linked but for the registry files, which the
// wineserver rewrites: a copy of each keeps the template as it is.
void CopyTemplate(const fs::path& prefix_template, const fs::path& path) {
  fs::remove_all(path);
  fs::create_directories(path.parent_path());
  fs::copy(prefix_template, path,
           fs::copy_options::recursive | fs::copy_options::create_hard_links |
               fs::copy_options::copy_symlinks);
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    fs::remove(path / name);
    fs::copy_file(prefix_template / name, path / name);
  }
}

// Starts the prefix's wineserver, to stay `persistence` seconds after its last program, unless
// one runs there already (wineserver then ends with 2). Wine's own background processes (the
// wineserver, services.exe, ...) take over the standard handles of the first program started
// with a new server and keep them open for as long as the server runs, which would hold up
// every run that reads a program's output to its end. Started here with their output going
// nowhere, they serve all of the server's runs. Empty on success, else why Wine did not start.
std::string StartServer(const fs::path& path, int persistence) {
  ProcessResult start =
      RunProcess(WineCommand(path, {"/bin/sh", "-c",
                                    R"(exec </dev/null >/dev/null 2>&1; "$0" "-p$2"; ended=$?
                            if [ $ended = 2 ]; then exit 0; fi
                            if [ $ended != 0 ]; then exit $ended; fi
                            exec "$1" cmd.exe /c exit)",
                                    SZL_WINESERVER, SZL_WINE, std::to_string(persistence)}),
                 {.working_dir = {}, .timeout = std::chrono::minutes(2)});
  if (start.exit_code == 0) return {};
  return "Wine could not start in the prefix " + path.string() + " (exit code " +
         std::to_string(start.exit_code) + "): " + Tail(start.err);
}

}  // namespace

WinePrefix::WinePrefix(fs::path path) : WinePrefix(std::move(path), false) {}

WinePrefix::WinePrefix(fs::path path, bool shared) : path_(std::move(path)), shared_(shared) {
  const fs::path prefix_template = SZL_WINE_TEMPLATE;
  error_ = EnsureTemplate(prefix_template);
  if (!error_.empty()) return;
  if (!shared_) {
    CopyTemplate(prefix_template, path_);
    error_ = StartServer(path_, 30);
    return;
  }
  // Tests started in parallel wait for the one that makes the prefix or starts its server.
  const fs::path ready = path_ / ".szl-shared-ready";
  fs::create_directories(path_.parent_path());
  TFileLock lock(path_.string() + ".lock");
  if (!fs::exists(ready)) {
    CopyTemplate(prefix_template, path_);
    std::ofstream(ready) << "copied from the template\n";
  }
  error_ = StartServer(path_, 60);
}

std::unique_ptr<WinePrefix> WinePrefix::Shared(fs::path path) {
  return std::unique_ptr<WinePrefix>(new WinePrefix(std::move(path), true));
}

WinePrefix::~WinePrefix() {
  if (error_.empty() && !shared_)
    RunProcess(WineCommand(path_, {SZL_WINESERVER, "-k"}),
               {.working_dir = {}, .timeout = std::chrono::seconds(30)});
}

void WinePrefix::MapDrive(char letter, const fs::path& target) const {
  const fs::path link = path_ / "dosdevices" / (std::string(1, letter) + ":");
  fs::remove(link);
  fs::create_directory_symlink(fs::absolute(target), link);
}

ProcessResult WinePrefix::Run(const std::string& program, const std::vector<std::string>& args,
                              const fs::path& working_dir,
                              std::chrono::milliseconds timeout) const {
  std::vector<std::string> command = {SZL_WINE, program};
  command.insert(command.end(), args.begin(), args.end());
  return RunProcess(WineCommand(path_, command),
                    {.working_dir = working_dir.string(), .timeout = timeout});
}

ProcessResult WinePrefix::RunShell(const std::string& script, const fs::path& working_dir) const {
  return RunProcess(WineCommand(path_, {std::string("WINE=") + SZL_WINE, "/bin/sh", "-c", script}),
                    {.working_dir = working_dir.string(), .timeout = std::chrono::minutes(2)});
}

}  // namespace szl::test
