/*
 * Replaces the Snap7 client functions with C-linkage fakes driven by one shared FakeSnap7 state.
 * Each fake first appends the call and its arguments to the state's call log. It then answers from
 * fields set beforehand, some of which are queues consumed one answer per call, and it may advance
 * the test's clock by a scripted delay. ResetFake restores the whole state to a
 * default-constructed one.
 */
#include "fake_snap7.h"

#include <algorithm>
#include <cstring>

namespace szl::test {

FakeSnap7& Fake() {
  static FakeSnap7 fake;
  return fake;
}

void ResetFake() { Fake() = FakeSnap7{}; }

namespace {

template <typename... Args>
void Record(const char* name, Args... args) {
  std::string call = std::string(name) + "(";
  bool first = true;
  auto add = [&](const std::string& a) {
    call += (first ? "" : ",") + a;
    first = false;
  };
  (add([&] {
     if constexpr (std::is_convertible_v<decltype(args), const char*>)
       return std::string(args);
     else
       return std::to_string(args);
   }()),
   ...);
  (void)add;
  Fake().calls.push_back(call + ")");
}

template <typename T>
T Next(std::deque<T>& queue, T otherwise) {
  // An exhausted queue yields the default, so a test scripts only the first calls.
  if (queue.empty()) return otherwise;
  T value = queue.front();
  queue.pop_front();
  return value;
}

// A call that takes this long moves the test's clock on.
void Take(int milliseconds) {
  // Without a clock pointer the delays are dropped.
  if (Fake().elapsed_ms != nullptr) *Fake().elapsed_ms += milliseconds;
}

}  // namespace
}  // namespace szl::test

using szl::test::Fake;
using szl::test::kFakeHandle;
using szl::test::Record;

extern "C" {

S7Object S7API Cli_Create() {
  ++Fake().creates;
  Record("Cli_Create");
  // With create_fails set, the client gets handle 0.
  return Fake().create_fails ? 0 : kFakeHandle;
}

void S7API Cli_Destroy(S7Object* client) {
  ++Fake().destroys;
  // Logs the handle before clearing it.
  Record("Cli_Destroy", *client);
  *client = 0;
}

int S7API Cli_ConnectTo(S7Object client, const char* address, int rack, int slot) {
  Record("Cli_ConnectTo", client, address, rack, slot);
  // Delay and result come from queues, one entry per attempt, so a first connect can fail and its
  // retry succeed.
  szl::test::Take(szl::test::Next(Fake().connect_to_ms, 0));
  return szl::test::Next(Fake().connect_to_results, 0);
}

int S7API Cli_SetConnectionParams(S7Object client, const char* address, word local_tsap,
                                  word remote_tsap) {
  Record("Cli_SetConnectionParams", client, address, local_tsap, remote_tsap);
  return 0;
}

int S7API Cli_SetConnectionType(S7Object client, word connection_type) {
  Record("Cli_SetConnectionType", client, connection_type);
  return 0;
}

int S7API Cli_Connect(S7Object client) {
  Record("Cli_Connect", client);
  szl::test::Take(Fake().connect_ms);
  return Fake().connect_result;
}

int S7API Cli_Disconnect(S7Object client) {
  Record("Cli_Disconnect", client);
  return 0;
}

int S7API Cli_GetConnected(S7Object client, int* connected) {
  Record("Cli_GetConnected", client);
  *connected = szl::test::Next(Fake().connected_answers, true) ? 1 : 0;
  return Fake().get_connected_result;
}

int S7API Cli_GetPduLength(S7Object client, int* requested, int* negotiated) {
  Record("Cli_GetPduLength", client);
  *requested = Fake().requested_pdu;
  *negotiated = Fake().negotiated_pdu;
  return Fake().pdu_result;
}

int S7API Cli_GetPlcDateTime(S7Object client, tm* date_time) {
  Record("Cli_GetPlcDateTime", client);
  szl::test::Take(Fake().clock_ms);
  if (Fake().clock_throws) throw std::runtime_error("clock read faulted");
  if (Fake().clock_fills) *date_time = Fake().clock;
  return Fake().clock_result;
}

int S7API Cli_ReadSZL(S7Object client, int id, int index, TS7SZL* buffer, int* size) {
  Record("Cli_ReadSZL", client, id, index, *size);
  auto it = Fake().szl_reads.find(id);
  szl::test::FakeSzlRead read =
      it == Fake().szl_reads.end() ? szl::test::FakeSzlRead{0, 16} : it->second;
  szl::test::Take(read.ms);
  if (read.result == 0) {
    // Fills at most the caller's capacity with 0xAB but reports the scripted size: a scripted 16
    // against a capacity of 8 writes 8 bytes and sets *size to 16. A failed read reports 0 bytes.
    std::memset(buffer, 0xAB, static_cast<size_t>(std::min(read.size, *size)));
    *size = read.size;
  } else {
    *size = 0;
  }
  return read.result;
}

int S7API Cli_ReadSZLList(S7Object client, TS7SZLList* list, int* items_count) {
  Record("Cli_ReadSZLList", client, *items_count);
  szl::test::Take(Fake().list_ms);
  const auto& ids = Fake().list_ids;
  // A negative capacity counts as 0, and at most that many ids are copied; list_count, when set,
  // overrides the count reported back.
  const size_t n = std::min(ids.size(), static_cast<size_t>(std::max(*items_count, 0)));
  for (size_t i = 0; i < n; ++i) list->List[i] = ids[i];
  *items_count = Fake().list_count.value_or(static_cast<int>(n));
  return Fake().list_result;
}

int S7API Cli_SetParam(S7Object client, int param_number, void* value) {
  // The sensor sets only 32-bit parameters.
  Record("Cli_SetParam", client, param_number, *static_cast<int32_t*>(value));
  return Fake().set_param_result;
}

int S7API Cli_ErrorText(int error, char* text, int text_length) {
  Record("Cli_ErrorText", error, text_length);
  auto it = Fake().error_texts.find(error);
  // Without a scripted text, the answer is result 0 and "text of N" with its terminator. Only
  // min(length, text_length) bytes are copied.
  szl::test::FakeErrorText answer =
      it == Fake().error_texts.end()
          ? szl::test::FakeErrorText{0, "text of " + std::to_string(error) + std::string(1, '\0')}
          : it->second;
  std::memcpy(text, answer.bytes.data(),
              std::min(answer.bytes.size(), static_cast<size_t>(text_length)));
  return answer.result;
}

}  // extern "C"
