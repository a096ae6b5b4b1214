// The few operating-system services a run needs, behind one small interface so that the run can
// be tested over an in-memory file system with a fake clock and pause.
//
// Paths are the system's own texts, in Windows form ("C:\Prtg_Path.Txt", BaseDir + "\" + name),
// on every platform; an implementation maps them to its file system (on Windows by the rule of
// platform/windows_text.h). A path text that holds a NUL names no file: the system would take
// the text only up to the NUL, which names another file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace szl {

struct TTimeOfDay {
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// False for a path text that names no file (it holds a NUL).
inline bool CanNameFile(std::string_view path) { return path.find('\0') == std::string_view::npos; }

// Bytes of a file opened for reading, in order. Read gives back 0 at the end and throws TFault
// on a read error.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual size_t Read(char* buffer, size_t capacity) = 0;
  // Before the first Read: a file longer than `count` bytes is read from its last `count` bytes
  // on, and the answer is true; a shorter one is read whole. Throws TFault on a read error.
  virtual bool SkipToLast(size_t count) = 0;
};

// A text file open for writing. Every line is handed to the operating system as it is written,
// so a process that ends later, even by a fault, leaves all written lines in the file.
class TTextFile {
 public:
  virtual ~TTextFile() = default;
  // Writes the text and CR LF; throws TFault when the write fails.
  virtual void WriteLine(std::string_view text) = 0;
};

class TStdoutBuffer;

// The operating system's services, each handed to the system as it is called. Standard
// output's buffer is a class of its own (TStdoutBuffer) over these.
class TPlatform {
 public:
  TPlatform() = default;
  TPlatform(const TPlatform&) = delete;
  TPlatform& operator=(const TPlatform&) = delete;
  virtual ~TPlatform() = default;

  // The process's command-line arguments, without the program's own name.
  virtual std::vector<std::string> Arguments() = 0;
  // The file name (without directory) of the running program, such as "szl-sensor.exe".
  virtual std::string ProgramFileName() = 0;
  // The current directory as a path text; empty when no path text names it (on POSIX, a
  // directory whose name holds a backslash, which a path text takes for a separator; on Windows,
  // a name with an unpaired surrogate).
  virtual std::string CurrentDir() = 0;
  // True for an existing regular file, also when the path is a link to one; a directory, a
  // FIFO or a device is not a file, and a path that names no file (CanNameFile) never is.
  virtual bool FileExists(const std::string& path) = 0;
  // Opens a regular file for reading, without blocking on anything else; throws TFault when it
  // cannot be opened, is no regular file or the path names no file.
  virtual std::unique_ptr<TByteSource> OpenRead(const std::string& path) = 0;
  // Creates a text file, or empties an existing regular file; null when that is not possible,
  // and always for a link, a directory, a FIFO or a device, which are never written, and for a
  // path that names no file. Lines are
  // appended at the file's end, each in one write, so that two processes writing the file at
  // the same moment leave whole lines.
  virtual std::unique_ptr<TTextFile> CreateText(const std::string& path) = 0;
  virtual TTimeOfDay LocalTime() = 0;
  // Milliseconds since the program started (since its platform was made), on a clock that only
  // moves forward, whatever is done to the time of day: the run's own time is measured on it.
  virtual int64_t MillisecondsSinceStart() = 0;

  // Write all bytes to standard output or standard error at once; throw TFault when that fails.
  virtual void WriteStdout(std::string_view bytes) = 0;
  virtual void WriteStderr(std::string_view bytes) = 0;
  // From the call on, a write to standard output or error that waits for a reader (a full pipe
  // that nobody reads) waits no longer than until `deadline_ms` on the clock of
  // MillisecondsSinceStart, then fails with TFault, where the system lets such a wait be
  // bounded; elsewhere the write waits as the system makes it.
  virtual void BoundOutputWaits(int64_t deadline_ms) = 0;
  virtual void Pause(int milliseconds) = 0;

  // From the first call on, a signal that ends the process (SIGTERM or SIGINT, where the
  // system lets the process run code then) first writes what `buffer` holds to standard
  // output, as the buffer's Held() gives it; the second undoes the first for that buffer.
  virtual void WriteAtTerminatingSignal(TStdoutBuffer& buffer) = 0;
  virtual void StopWritingAtTerminatingSignal(TStdoutBuffer& buffer) = 0;
};

// The platform of the machine the program runs on.
std::unique_ptr<TPlatform> CreateSystemPlatform(int argc, char** argv);

}  // namespace szl
