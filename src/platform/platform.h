// The few operating-system services a run needs, behind one small interface so that the run can
// be tested over an in-memory file system with a fake clock and pause.
//
// Paths are the system's own texts, in Windows form ("C:\Prtg_Path.Txt", BaseDir + "\" + name),
// on every platform; an implementation maps them to its file system.
#pragma once

#include <atomic>
#include <cstddef>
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

// Bytes of a file opened for reading, in order. Read gives back 0 at the end and throws TFault
// on a read error.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual size_t Read(char* buffer, size_t capacity) = 0;
};

// A text file open for writing. Every line is handed to the operating system as it is written,
// so a process that ends later, even by a fault, leaves all written lines in the file.
class TTextFile {
 public:
  virtual ~TTextFile() = default;
  // Writes the text and CR LF; throws TFault when the write fails.
  virtual void WriteLine(std::string_view text) = 0;
};

// Standard output is held in one buffer for the run and handed to the system in as few writes as
// the output needs: when the buffer is full, before a pause, before anything goes to standard
// error, and when the process calls FlushStdout at its end. The bytes and their order on both
// streams are those of the writes; only the number of system writes differs. A monitoring server
// wakes once for each write it reads, so the whole output of a usual run is one write.
//
// An implementation supplies the unbuffered services (the *Now procedures and the rest).
class TPlatform {
 public:
  TPlatform() = default;
  TPlatform(const TPlatform&) = delete;
  TPlatform& operator=(const TPlatform&) = delete;
  virtual ~TPlatform() = default;

  // Adds the bytes to standard output's buffer; throws TFault when a flush that this needs fails.
  void WriteStdout(std::string_view bytes);
  // Hands the held bytes to the system; throws TFault when that fails. The bytes of a failed
  // flush are dropped, not kept for another try: the run ends with that fault, and the report
  // of it on standard error must not fail again over the same bytes.
  void FlushStdout();
  // Flushes standard output first, so that a line here follows everything written before it.
  void WriteStderr(std::string_view bytes);
  // Flushes standard output first: what the run has written is not held back for a pause.
  void Pause(int milliseconds);

  // The process's command-line arguments, without the program's own name.
  virtual std::vector<std::string> Arguments() = 0;
  // The file name (without directory) of the running program, such as "szl-sensor.exe".
  virtual std::string ProgramFileName() = 0;
  // The current directory as a path text; empty when no path text names it (on POSIX, a
  // directory whose name holds a backslash, which a path text takes for a separator).
  virtual std::string CurrentDir() = 0;
  // True for an existing regular file, also when the path is a link to one; a directory, a
  // FIFO or a device is not a file.
  virtual bool FileExists(const std::string& path) = 0;
  // Opens a regular file for reading, without blocking on anything else; throws TFault when it
  // cannot be opened or is no regular file.
  virtual std::unique_ptr<TByteSource> OpenRead(const std::string& path) = 0;
  // Creates a text file, or empties an existing regular file; null when that is not possible,
  // and always for a link, a directory, a FIFO or a device, which are never written. Lines are
  // appended at the file's end, each in one write, so that two processes writing the file at
  // the same moment leave whole lines.
  virtual std::unique_ptr<TTextFile> CreateText(const std::string& path) = 0;
  virtual TTimeOfDay LocalTime() = 0;

  // The size of standard output's buffer: a Linux pipe's default capacity, so that a full
  // buffer goes into an empty pipe in one write.
  static constexpr size_t kStdoutCapacity = size_t{64} * 1024;

 protected:
  // Write all bytes to standard output or standard error at once; throw TFault when that fails.
  virtual void WriteStdoutNow(std::string_view bytes) = 0;
  virtual void WriteStderrNow(std::string_view bytes) = 0;
  virtual void PauseNow(int milliseconds) = 0;

  // The bytes held and not yet handed to the system. It only reads two values that every
  // change leaves consistent, so a signal handler may call it to write them before the process
  // ends.
  std::string_view HeldStdout() const {
    return {held_.get(), held_size_.load(std::memory_order_acquire)};
  }

 private:
  // Left uninitialised: a run touches only the pages its output needs.
  std::unique_ptr<char[]> held_ = std::make_unique_for_overwrite<char[]>(kStdoutCapacity);
  std::atomic<size_t> held_size_{0};
  static_assert(std::atomic<size_t>::is_always_lock_free);
};

// The platform of the machine the program runs on.
std::unique_ptr<TPlatform> CreateSystemPlatform(int argc, char** argv);

}  // namespace szl
