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

using TBytes = std::vector<uint8_t>;

inline constexpr size_t kTpktSize = 4;
inline constexpr size_t kDataHeaderSize = 7;     // TPKT + COTP DT header
inline constexpr size_t kUserdataHeadSize = 10;  // S7 header of a userdata PDU
inline constexpr size_t kAnswerParamsSize = 12;  // userdata answer parameters
inline constexpr uint8_t kCotpConnectRequest = 0xE0;
inline constexpr uint8_t kCotpConnectConfirm = 0xD0;
inline constexpr uint8_t kCotpData = 0xF0;
inline constexpr uint8_t kSzlDataOk = 0xFF;

enum class TRequestKind { rkConnect, rkNegotiate, rkClock, rkSzlFirst, rkSzlNext, rkUnknown };

const char* KindName(TRequestKind kind);

// One request of the client, decoded from one whole TPKT frame.
struct TRequest {
  TRequestKind Kind = TRequestKind::rkUnknown;
  uint16_t S7Sequence = 0;    // the S7 header's PDU reference, echoed in the answer
  uint16_t PduRequested = 0;  // negotiation
  uint16_t SzlId = 0;         // first request of an SZL read
  uint16_t SzlIndex = 0;
  uint8_t UnitSequence = 0;  // the userdata sequence the client echoes in "next" requests
  TBytes Frame;              // as received
};

// Decodes a whole frame (TPKT header included). A frame that is not ISO-on-TCP gives nothing;
// a well-formed frame with an S7 request the peer does not know gives kind rkUnknown.
std::optional<TRequest> ParseRequest(const TBytes& frame);

struct TField {
  size_t Offset = 0;
  size_t Width = 0;  // 1 to 4 bytes, big-endian
};

// An answer frame with its named fields.
struct TFrame {
  TBytes Bytes;
  std::map<std::string, TField> Fields;

  // Writes `value` big-endian into the named field; false when the frame has no such field.
  bool Set(const std::string& name, uint32_t value);
  std::optional<uint32_t> Get(const std::string& name) const;
};

struct TClock {
  int Year = 2024;
  int Month = 2;
  int Day = 29;
  int Hour = 13;
  int Minute = 5;
  int Second = 9;
};

// The connection confirm for a connection request: the request's parameters (TPDU size and
// TSAPs) handed back, with the references exchanged.
TFrame ConnectConfirm(const TRequest& request);
// The acknowledgement of a PDU negotiation, with the PDU length the peer grants.
TFrame NegotiateAnswer(const TRequest& request, uint16_t pdu_length);
// The clock answer, in BCD.
TFrame ClockAnswer(const TRequest& request, const TClock& clock);
// One slice of an SZL answer. The first slice carries the SZL's ID and index before its data;
// `more` says that further slices follow ("last data unit" not set). `unit_sequence` numbers
// the read, for the client to echo.
TFrame SzlAnswer(const TRequest& request, bool first, uint16_t id, uint16_t index,
                 const TBytes& data, bool more, uint8_t unit_sequence);
// The answer of a CPU that refuses an SZL read: a parameter error code and a data return code
// (0x0A: item not available), with no data.
TFrame SzlErrorAnswer(const TRequest& request, uint16_t parameter_error, uint8_t return_code);

// Sets the TPKT length to the frame's size, as after cutting or padding it.
void FixTpktLength(TFrame& frame);

// The contents of an SZL of `size` bytes, its 4-byte header included (the size the client
// reports). The directory (ID 0x0000) lists `directory`.
TBytes SzlContents(uint16_t id, int size);
TBytes DirectoryContents(const std::vector<uint16_t>& directory);

// "03 00 00 16 ...": for logs and test messages.
std::string Hex(const TBytes& bytes);

}  // namespace s7peer
