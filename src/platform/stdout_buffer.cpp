#include "platform/stdout_buffer.h"

#include <cstring>

namespace szl {

TStdoutBuffer::TStdoutBuffer(TPlatform& system) : system_(system) {
  system_.WriteAtTerminatingSignal(*this);
}

TStdoutBuffer::~TStdoutBuffer() { system_.StopWritingAtTerminatingSignal(*this); }

void TStdoutBuffer::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  size_t held = held_size_.load(std::memory_order_relaxed);
  if (bytes.size() > kCapacity - held) {
    Flush();
    held = 0;
    if (bytes.size() > kCapacity) {
      system_.WriteStdout(bytes);
      return;
    }
  }
  std::memcpy(held_.get() + held, bytes.data(), bytes.size());
  // Published after the copy: a signal handler sees the bytes before or after, never half.
  held_size_.store(held + bytes.size(), std::memory_order_release);
}

void TStdoutBuffer::Flush() {
  // Emptied before the write, so that neither a failure nor a signal handler during the write
  // hands these bytes on a second time.
  const size_t held = held_size_.exchange(0, std::memory_order_acq_rel);
  if (held > 0) system_.WriteStdout({held_.get(), held});
}

void TStdoutBuffer::FlushAndWriteStderr(std::string_view bytes) {
  Flush();
  system_.WriteStderr(bytes);
}

void TStdoutBuffer::FlushAndPause(int milliseconds) {
  Flush();
  system_.Pause(milliseconds);
}

}  // namespace szl
