// The frames the scripted S7 peer reads and writes: ISO-on-TCP (a TPKT header, then a COTP
// connection request/confirm or a COTP data header) carrying S7 PDUs.
//
// An answer is built correct first and carries a table of its named fields (offset and width),
// so that a scenario can then set any single field to a wrong value (a TPKT length, a COTP
// type, an S7 header length, an SZL data-unit count, ...) without rebuilding the frame.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace s7peer {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t kTpktSize = 4;
inline constexpr size_t kDataHeaderSize = 7;     // TPKT + COTP DT header
inline constexpr size_t kUserdataHeadSize = 10;  // S7 header of a userdata PDU
inline constexpr size_t kAnswerParamsSize = 12;  // userdata answer parameters
inline constexpr uint8_t kCotpConnectRequest = 0xE0;
inline constexpr uint8_t kCotpConnectConfirm = 0xD0;
inline constexpr uint8_t kCotpData = 0xF0;
inline constexpr uint8_t kSzlDataOk = 0xFF;

enum class RequestKind { kConnect, kNegotiate, kClock, kSzlFirst, kSzlNext, kUnknown };

const char* KindName(RequestKind kind);

// One request of the client, decoded from one whole TPKT frame.
struct Request {
  RequestKind kind = RequestKind::kUnknown;
  uint16_t s7_sequence = 0;    // the S7 header's PDU reference, echoed in the answer
  uint16_t pdu_requested = 0;  // negotiation
  uint16_t szl_id = 0;         // first request of an SZL read
  uint16_t szl_index = 0;
  uint8_t unit_sequence = 0;  // the userdata sequence the client echoes in "next" requests
  Bytes frame;                // as received
};

// Decodes a whole frame (TPKT header included). A frame that is not ISO-on-TCP gives nothing;
// a well-formed frame with an S7 request the peer does not know gives kind kUnknown.
std::optional<Request> ParseRequest(const Bytes& frame);

struct Field {
  size_t offset = 0;
  size_t width = 0;  // 1 to 4 bytes, big-endian
};

// An answer frame with its named fields.
struct Frame {
  Bytes bytes;
  std::map<std::string, Field> fields;

  // Writes `value` big-endian into the named field; false when the frame has no such field.
  bool Set(const std::string& name, uint32_t value);
  std::optional<uint32_t> Get(const std::string& name) const;
};

struct Clock {
  int year = 2024;
  int month = 2;
  int day = 29;
  int hour = 13;
  int minute = 5;
  int second = 9;
};

// The connection confirm for a connection request: the request's parameters (TPDU size and
// TSAPs) handed back, with the references exchanged.
Frame ConnectConfirm(const Request& request);
// The acknowledgement of a PDU negotiation, with the PDU length the peer grants.
Frame NegotiateAnswer(const Request& request, uint16_t pdu_length);
// The clock answer, in BCD.
Frame ClockAnswer(const Request& request, const Clock& clock);
// One slice of an SZL answer. The first slice carries the SZL's ID and index before its data;
// `more` says that further slices follow ("last data unit" not set). `unit_sequence` numbers
// the read, for the client to echo.
Frame SzlAnswer(const Request& request, bool first, uint16_t id, uint16_t index, const Bytes& data,
                bool more, uint8_t unit_sequence);
// The answer of a CPU that refuses an SZL read: a parameter error code and a data return code
// (0x0A: item not available), with no data.
Frame SzlErrorAnswer(const Request& request, uint16_t parameter_error, uint8_t return_code);

// Sets the TPKT length to the frame's size, as after cutting or padding it.
void FixTpktLength(Frame& frame);

// The contents of an SZL of `size` bytes, its 4-byte header included (the size the client
// reports). The directory (ID 0x0000) lists `directory`.
Bytes SzlContents(uint16_t id, int size);
Bytes DirectoryContents(const std::vector<uint16_t>& directory);

// "03 00 00 16 ...": for logs and test messages.
std::string Hex(const Bytes& bytes);

}  // namespace s7peer
