// Standard output's one buffer. The run's output is held here and handed to the system in as
// few writes as it needs: when the buffer is full, before a pause, before anything goes to
// standard error, and when the process flushes it at its end. The bytes and their order on both
// streams are those of the writes; only the number of system writes differs. A monitoring server
// wakes once for each write it reads, so the whole output of a usual run is one write.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace szl {

class TStdoutBuffer {
 public:
  // From its construction to its destruction, a signal that ends the process first writes
  // what the buffer holds (where the system lets the process run code at such a signal).
  explicit TStdoutBuffer(TPlatform& system);
  TStdoutBuffer(const TStdoutBuffer&) = delete;
  TStdoutBuffer& operator=(const TStdoutBuffer&) = delete;
  ~TStdoutBuffer();

  // Adds the bytes to the buffer; throws TFault when a flush that this needs fails.
  void Write(std::string_view bytes);
  // Hands the held bytes to the system; throws TFault when that fails. The bytes of a failed
  // flush are dropped, not kept for another try: the run ends with that fault, and the report
  // of it on standard error must not fail again over the same bytes.
  void Flush();
  // Flushes first, so that a line on standard error follows everything written before it.
  void FlushAndWriteStderr(std::string_view bytes);
  // Flushes first: what the run has written is not held back for a pause.
  void FlushAndPause(int milliseconds);

  // The bytes held and not yet handed to the system. It only reads two values that every
  // change leaves consistent, so a signal handler may call it to write them before the process
  // ends.
  std::string_view Held() const {
    return {held_.get(), held_size_.load(std::memory_order_acquire)};
  }

  // A Linux pipe's default capacity, so that a full buffer goes into an empty pipe in one write.
  static constexpr size_t kCapacity = size_t{64} * 1024;

 private:
  TPlatform& system_;
  // Left uninitialised: a run touches only the pages its output needs.
  std::unique_ptr<char[]> held_{new char[kCapacity]};
  std::atomic<size_t> held_size_{0};
  static_assert(std::atomic<size_t>::is_always_lock_free);
};

}  // namespace szl
