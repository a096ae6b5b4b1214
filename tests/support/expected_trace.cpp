/*
 * Builds expected trace lines for tests and normalises real traces so that the two compare equal.
 * WithoutTimeStamps and WithoutTimes rewrite a captured trace. The builders emit lines already in
 * that rewritten form, each "T " + message + CR LF through Line, and compose larger blocks such as
 * Opening and Connection from the smaller ones.
 */
#include "expected_trace.h"

#include <regex>

#include "base/run_settings.h"

namespace szl::test {

std::string WithoutTimeStamps(std::string_view trace) {
  // A stamp counts only at the trace's start or right after an LF; $1 puts that LF back, so
  // "\n14:05:33 SPS" becomes "\nT SPS".
  static const std::regex stamp("(^|\n)[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ");
  return std::regex_replace(std::string(trace), stamp, "$1T ");
}

std::string WithoutTimes(std::string_view trace) {
  // Applied after the stamps are replaced; the clock text runs to the line end, so its CR LF is
  // kept.
  static const std::regex clock("PDU Date/Time: [^\r\n]*");
  return std::regex_replace(WithoutTimeStamps(trace), clock, "PDU Date/Time: D");
}

namespace trace {

std::string Line(std::string_view message) { return "T " + std::string(message) + "\r\n"; }

std::string Identity() {
  return Line(std::string("KLV ") + ToolName + " Ver " + ToolVersion + " / " + ToolDate);
}

std::string Params(std::string_view params) { return Line("KLV Params: " + std::string(params)); }

std::string Starting() { return Line("SPS Starting Connection..."); }

std::string Opening(std::string_view params, std::string_view address, std::string_view plc_type) {
  // The order is identity, parameters, address and PLC type, then the start of the connection.
  return Identity() + Params(params) +
         Line("KLV IP=" + std::string(address) + ",SPS=" + std::string(plc_type)) + Starting();
}

std::string ConnectionType(std::string_view name) {
  return Line("SPS Connection-Type: " + std::string(name));
}

std::string Retry() { return Line("SPS Connection failed - Retry"); }

std::string NoTimeForRetry() { return Line("SPS Connection failed - No time left for a retry"); }

std::string Connected(std::string_view address, int rack, int slot) {
  return Line("SPS Connected: " + std::string(address) + " Rack=" + std::to_string(rack) +
              ", Slot=" + std::to_string(slot));
}

std::string ConnectedByTsap(std::string_view address, std::string_view local,
                            std::string_view remote) {
  return Line("SPS Connected: " + std::string(address) + ", LTsap=" + std::string(local) +
              ", RTsap=" + std::string(remote));
}

std::string Pdu(int requested, int negotiated) {
  return Line("PDU Requested = " + std::to_string(requested)) +
         Line("PDU Negotiated = " + std::to_string(negotiated));
}

std::string Connection(std::string_view type, std::string_view address, int rack, int slot,
                       int negotiated, int requested) {
  // Takes negotiated before requested but passes them to Pdu the other way round, and Pdu writes
  // requested first.
  return ConnectionType(type) + StepOk("Unit Connection") + Connected(address, rack, slot) +
         Pdu(requested, negotiated);
}

std::string StepOk(std::string_view step) { return Line("SPS " + std::string(step) + ": OK"); }

std::string StepFailed(std::string_view step, std::string_view error) {
  return Line("SPS " + std::string(step) + " --> " + std::string(error));
}

std::string ReadOk(int id) { return StepOk("Read SZL - Id=" + std::to_string(id)); }

std::string ReadFailed(int id, std::string_view error) {
  return StepFailed("Read SZL - Id=" + std::to_string(id), error);
}

std::string Clock(std::string_view text) { return Line("PDU Date/Time: " + std::string(text)); }

std::string Dump(const std::vector<uint8_t>& bytes) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string out;
  std::string hex;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Writes the high nibble, then the low nibble, then a blank: 3 characters a byte, so 48 for a
    // full line of 16.
    hex += kDigits[bytes[i] >> 4u];
    hex += kDigits[bytes[i] & 0x0Fu];
    hex += ' ';
    if (i % 16 == 15 || i + 1 == bytes.size()) {
      // Pads the last, shorter line to 48: 20 bytes give one full line and one line of 12
      // characters plus 36 blanks. An empty vector gives no line.
      hex.resize(48, ' ');
      out += Line("DMP " + hex);
      hex.clear();
    }
  }
  return out;
}

std::string Stopped(std::string_view message) { return Line("SPS " + std::string(message)); }

std::string Ending() { return Line("SPS Ending Connection..."); }

}  // namespace trace
}  // namespace szl::test
