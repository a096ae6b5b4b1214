// The platform on Windows. The system's path texts are Windows paths already. The Windows API is
// used through its wide-character functions, so that a name of any characters and of any length
// that the system allows can be reached; the system's texts and the run's byte texts pass into
// each other by the rule of platform/windows_text.h.
//
// Standard output and error are written with WriteFile on the process's handles, bypassing the
// C runtime's text mode: the run's lines already end with CR LF, and text mode would turn each
// LF into a further CR LF (CR CR LF), which the monitoring server would see.
//
// A process ended from outside with TerminateProcess runs none of its own code, so a run ended
// that way midway loses the output held since the last flush.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/fault.h"
#include "platform/platform.h"
#include "platform/windows_text.h"

namespace szl {
namespace {

// The system's text for an error code, on one line.
std::string ErrorText(DWORD code) {
  char* text = nullptr;
  DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? std::string(text, n) : std::string();
  if (text != nullptr) ::LocalFree(text);
  for (char& c : message)
    if (c == '\r' || c == '\n') c = ' ';
  while (!message.empty() && (message.back() == ' ' || message.back() == '.')) message.pop_back();
  if (message.empty()) message = "system error";
  return message + " (error " + std::to_string(code) + ")";
}

// The performance counter, the system's monotonic clock with the finest steps, in milliseconds.
int64_t MonotonicMilliseconds() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER counter{};
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&counter);
  const int64_t per_second = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
  return counter.QuadPart / per_second * 1000 + counter.QuadPart % per_second * 1000 / per_second;
}

std::string LastErrorText(const std::string& what) {
  DWORD code = ::GetLastError();
  return what + ": " + ErrorText(code);
}

// The system's ANSI code page, through the system's own conversions, as its ANSI functions
// convert.
class TSystemCodePage final : public TAnsiCodePage {
 public:
  std::u16string Decode(std::string_view bytes) const override {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(n, 0)), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), n);
    return std::u16string(wide.begin(), wide.end());
  }
  std::string Encode(std::u16string_view text) const override {
    if (text.empty()) return {};
    const std::wstring wide(text.begin(), text.end());
    const int size = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(std::max(n, 0)), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, bytes.data(), n, nullptr, nullptr);
    return bytes;
  }
};

const TSystemCodePage kCodePage;

std::string TextOfSystem(std::wstring_view text) {
  return TextOfWide(std::u16string(text.begin(), text.end()), kCodePage);
}

// A path longer than the classic limit of MAX_PATH characters, made absolute and given the
// prefix \\?\ that the wide functions of every Windows version take without any setting (a
// manifest's longPathAware takes effect only where the system's LongPathsEnabled is set too).
// The prefix takes a path literally, so it is first made absolute as the system would make it
// without the prefix: "/" a separator, "." and ".." resolved.
std::wstring LongPath(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD n = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return path;
  full.resize(n);
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The system's path for a path text; none for a text that names no file. A path within the
// classic limit goes to the system as it is, as it always did.
std::optional<std::wstring> SystemPath(const std::string& path) {
  if (!CanNameFile(path)) return std::nullopt;
  const std::u16string wide = WideOfPathText(path, kCodePage);
  std::wstring system(wide.begin(), wide.end());
  if (system.size() < MAX_PATH) return system;
  return LongPath(system);
}

// A current directory that was set with the \\?\ prefix, named by its path without it.
std::wstring WithoutLongPathPrefix(std::wstring dir) {
  if (dir.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + dir.substr(8);
  if (dir.rfind(L"\\\\?\\", 0) == 0) return dir.substr(4);
  return dir;
}

// Hands all bytes to the handle; a partial write is continued, a failed one is a fault.
void WriteAll(HANDLE handle, std::string_view bytes, const std::string& what) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    throw TFault("cannot write " + what + ": no such handle");
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr))
      throw TFault(LastErrorText("cannot write " + what));
    if (written == 0) throw TFault("cannot write " + what + ": nothing was written");
    bytes.remove_prefix(written);
  }
}

// Owns one file handle.
class THandle {
 public:
  explicit THandle(HANDLE handle) : handle_(handle) {}
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() { ::CloseHandle(handle_); }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

class TWindowsFile final : public TByteSource {
 public:
  TWindowsFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  size_t Read(char* buffer, size_t capacity) override {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(capacity, 1u << 30));
    DWORD read = 0;
    if (!::ReadFile(handle_.Get(), buffer, chunk, &read, nullptr))
      throw TFault(LastErrorText("cannot read " + path_));
    return read;
  }
  bool SkipToLast(size_t count) override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_.Get(), &size)) throw TFault(LastErrorText("cannot read " + path_));
    if (static_cast<uint64_t>(size.QuadPart) <= count) return false;
    LARGE_INTEGER move{};
    move.QuadPart = -static_cast<LONGLONG>(count);
    if (!::SetFilePointerEx(handle_.Get(), move, nullptr, FILE_END))
      throw TFault(LastErrorText("cannot read " + path_));
    return true;
  }

 private:
  THandle handle_;
  std::string path_;
};

// Another traced run may write the same file at the same time. An exclusive lock on one byte
// far beyond any trace's end serves the runs as the file's mutex: emptying the file and each
// append happen under it, so that no line is split, merged or written past an end that the
// other run has just moved. Where the file system has no locks, the writes go on without.
class TAppendLock {
 public:
  explicit TAppendLock(HANDLE handle) : handle_(handle) {
    OVERLAPPED at = Where();
    locked_ = ::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
  }
  TAppendLock(const TAppendLock&) = delete;
  TAppendLock& operator=(const TAppendLock&) = delete;
  ~TAppendLock() {
    OVERLAPPED at = Where();
    if (locked_) ::UnlockFileEx(handle_, 0, 1, 0, &at);
  }

 private:
  static OVERLAPPED Where() {
    OVERLAPPED at{};
    at.OffsetHigh = 0x7FFFFFFF;
    return at;
  }
  HANDLE handle_;
  bool locked_ = false;
};

// Hands all bytes to the end of the file, under the lock: the offset 0xFFFFFFFF:0xFFFFFFFF makes
// each write an append.
void AppendAll(HANDLE handle, std::string_view bytes, const std::string& what) {
  TAppendLock lock(handle);
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    OVERLAPPED at_end{};
    at_end.Offset = 0xFFFFFFFF;
    at_end.OffsetHigh = 0xFFFFFFFF;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, &at_end))
      throw TFault(LastErrorText("cannot write " + what));
    if (written == 0) throw TFault("cannot write " + what + ": nothing was written");
    bytes.remove_prefix(written);
  }
}

// A file on disk that is neither a directory nor a reparse point (such as a symbolic link
// opened as itself) and, with `one_name`, has no further name (hard link).
bool IsPlainDiskFile(HANDLE handle, bool one_name) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         (!one_name || info.nNumberOfLinks == 1);
}

// Windows refuses to open a read-only file for writing, for every account; Wine run by root
// opens it all the same, so an existing file's attribute is asked as well.
bool IsReadOnly(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return !::GetFileInformationByHandle(handle, &info) ||
         (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool EmptyFile(HANDLE handle) {
  TAppendLock lock(handle);
  LARGE_INTEGER start{};
  return ::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
}

// A standard handle that the process was given but that is no open handle (its stream was
// closed) is cleared, so that a file the run opens later under the same handle value never
// receives what is meant for the stream: writing to it then fails as for a missing handle.
void ClearInvalidStandardHandles() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
    // GetFileType knows console handles too, which older systems do not keep as kernel handles.
    ::SetLastError(NO_ERROR);
    if (::GetFileType(handle) == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR)
      ::SetStdHandle(which, nullptr);
  }
}

class TWindowsTextFile final : public TTextFile {
 public:
  TWindowsTextFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void WriteLine(std::string_view text) override {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    AppendAll(handle_.Get(), line, path_);
  }

 private:
  THandle handle_;
  std::string path_;
};

class TWindowsPlatform final : public TPlatform {
 public:
  TWindowsPlatform(int argc, char** argv) {
    ClearInvalidStandardHandles();
    // The command line as the system keeps it, in wide characters: argv holds only what the
    // ANSI code page can say.
    int count = 0;
    if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
      for (int i = 1; i < count; ++i) arguments_.push_back(TextOfSystem(wide[i]));
      ::LocalFree(wide);
    } else {
      for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
    }
    const std::wstring self = ModuleFileName();
    if (!self.empty()) {
      program_ = TextOfSystem(std::wstring_view(self).substr(self.find_last_of(L"\\/") + 1));
    } else {
      const std::string named = argc > 0 ? argv[0] : "szl-sensor.exe";
      program_ = named.substr(named.find_last_of("\\/") + 1);
    }
  }
  std::vector<std::string> Arguments() override { return arguments_; }
  std::string ProgramFileName() override { return program_; }
  std::string CurrentDir() override {
    // The size asked for includes the terminating zero; the text written does not.
    DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring dir(size, L'\0');
    DWORD n = size == 0 ? 0 : ::GetCurrentDirectoryW(size, dir.data());
    if (n == 0 || n >= size) throw TFault(LastErrorText("cannot read the current directory"));
    dir.resize(n);
    dir = WithoutLongPathPrefix(dir);
    const std::string text = TextOfSystem(dir);
    const std::u16string named = WideOfPathText(text, kCodePage);
    if (std::wstring(named.begin(), named.end()) != dir) return "";
    return text;
  }
  // A file on disk, also through a link; a directory, a device (NUL, CON, COM1, which exist in
  // every directory) or a pipe is not. Opening for the attributes alone reads nothing and meets
  // no sharing conflict; a file that is refused to us even so still counts as existing, and
  // reading it is then the I/O fault.
  bool FileExists(const std::string& path) override {
    const std::optional<std::wstring> system = SystemPath(path);
    if (!system) return false;
    DWORD attributes = ::GetFileAttributesW(system->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return false;
    HANDLE handle = ::CreateFileW(system->c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = ::GetLastError();
      return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
             error == ERROR_LOCK_VIOLATION;
    }
    THandle file(handle);
    return IsPlainDiskFile(file.Get(), false);
  }
  // What the open gives must be a file on disk: reading a device or a pipe could block or
  // never end.
  std::unique_ptr<TByteSource> OpenRead(const std::string& path) override {
    const std::optional<std::wstring> system = SystemPath(path);
    if (!system) throw TFault("cannot open a path that holds a NUL byte");
    HANDLE handle = ::CreateFileW(system->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw TFault(LastErrorText("cannot open " + path));
    if (!IsPlainDiskFile(handle, false)) {
      ::CloseHandle(handle);
      throw TFault("cannot open " + path + ": not a file on disk");
    }
    return std::make_unique<TWindowsFile>(handle, path);
  }
  // The file is opened as it is, never through a reparse point, and without emptying it; only
  // once it has proven a plain file of one name on disk, and not read-only, is it emptied. Another
  // traced run may write it at the same time: each line is appended whole.
  std::unique_ptr<TTextFile> CreateText(const std::string& path) override {
    const std::optional<std::wstring> system = SystemPath(path);
    if (!system) return nullptr;
    HANDLE handle =
        ::CreateFileW(system->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (!IsPlainDiskFile(handle, true) || (existed && IsReadOnly(handle)) || !EmptyFile(handle)) {
      ::CloseHandle(handle);
      return nullptr;
    }
    return std::make_unique<TWindowsTextFile>(handle, path);
  }
  TTimeOfDay LocalTime() override {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond};
  }
  int64_t MillisecondsSinceStart() override { return MonotonicMilliseconds() - start_ms_; }

  void WriteStdout(std::string_view bytes) override {
    WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), bytes, "standard output");
  }
  void WriteStderr(std::string_view bytes) override {
    WriteAll(::GetStdHandle(STD_ERROR_HANDLE), bytes, "standard error");
  }
  // A write to an anonymous pipe, which is what a monitoring server reads the run through, can
  // be neither non-blocking nor overlapped: a pipe that nobody reads holds the run until the
  // server reads or ends the process.
  void BoundOutputWaits(int64_t) override {}
  void Pause(int milliseconds) override {
    ::Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0);
  }
  // A process ended from outside with TerminateProcess runs no code of its own: nothing to do.
  void WriteAtTerminatingSignal(TStdoutBuffer&) override {}
  void StopWritingAtTerminatingSignal(TStdoutBuffer&) override {}

 private:
  // The running program's full path; empty when the system cannot tell.
  static std::wstring ModuleFileName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n == 0) return {};
      // A path that fills the buffer may have been cut short.
      if (n < path.size()) {
        path.resize(n);
        return path;
      }
      if (path.size() >= 32768) return {};
      path.resize(path.size() * 2);
    }
  }

  std::vector<std::string> arguments_;
  std::string program_;
  const int64_t start_ms_ = MonotonicMilliseconds();
};

}  // namespace

std::unique_ptr<TPlatform> CreateSystemPlatform(int argc, char** argv) {
  return std::make_unique<TWindowsPlatform>(argc, argv);
}

}  // namespace szl
