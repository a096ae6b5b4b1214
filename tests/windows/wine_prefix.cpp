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
// program never needs, and without its debug chatter on standard error.
std::vector<std::string> WineCommand(const fs::path& prefix, std::vector<std::string> command) {
  std::vector<std::string> argv = {SZL_ENV_PROGRAM,
                                   "-u",
                                   "DISPLAY",
                                   "-u",
                                   "WAYLAND_DISPLAY",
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

}  // namespace

WinePrefix::WinePrefix(fs::path path) : path_(std::move(path)) {
  const fs::path prefix_template = SZL_WINE_TEMPLATE;
  error_ = EnsureTemplate(prefix_template);
  if (!error_.empty()) return;
  fs::remove_all(path_);
  fs::create_directories(path_.parent_path());
  fs::copy(prefix_template, path_,
           fs::copy_options::recursive | fs::copy_options::create_hard_links |
               fs::copy_options::copy_symlinks);
  // The wineserver rewrites the registry files; a copy of each keeps the template as it is.
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    fs::remove(path_ / name);
    fs::copy_file(prefix_template / name, path_ / name);
  }
  // Wine's own background processes (the wineserver, services.exe, ...) take over the standard
  // handles of the first program started in a prefix and keep them open for seconds after it
  // ends, which would hold up every run that reads a program's output to its end. Started here
  // with their output going nowhere, they serve all of this prefix's runs.
  ProcessResult start = RunProcess(
      WineCommand(path_,
                  {"/bin/sh", "-c",
                   R"(exec </dev/null >/dev/null 2>&1; "$0" -p30 && exec "$1" cmd.exe /c exit)",
                   SZL_WINESERVER, SZL_WINE}),
      {.working_dir = {}, .timeout = std::chrono::minutes(2)});
  if (start.exit_code != 0)
    error_ = "Wine could not start in the prefix " + path_.string() + " (exit code " +
             std::to_string(start.exit_code) + "): " + Tail(start.err);
}

WinePrefix::~WinePrefix() {
  if (error_.empty())
    RunProcess(WineCommand(path_, {SZL_WINESERVER, "-k"}),
               {.working_dir = {}, .timeout = std::chrono::seconds(30)});
}

void WinePrefix::MapDrive(char letter, const fs::path& target) const {
  const fs::path link = path_ / "dosdevices" / (std::string(1, letter) + ":");
  fs::remove(link);
  fs::create_directory_symlink(fs::absolute(target), link);
}

ProcessResult WinePrefix::Run(const std::string& program, const std::vector<std::string>& args,
                              const fs::path& working_dir) const {
  std::vector<std::string> command = {SZL_WINE, program};
  command.insert(command.end(), args.begin(), args.end());
  return RunProcess(WineCommand(path_, command),
                    {.working_dir = working_dir.string(), .timeout = std::chrono::minutes(2)});
}

ProcessResult WinePrefix::RunShell(const std::string& script, const fs::path& working_dir) const {
  return RunProcess(WineCommand(path_, {std::string("WINE=") + SZL_WINE, "/bin/sh", "-c", script}),
                    {.working_dir = working_dir.string(), .timeout = std::chrono::minutes(2)});
}

}  // namespace szl::test
