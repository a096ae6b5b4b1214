// The trace that tests expect, built from its parts: every test that checks trace lines, but the
// output layer's own test of the trace log, builds them here, so that a change of one trace line
// is an edit of the code that writes it, of its own test and of one builder here.
//
// One convention for the time stamp: what a test compares has each line's "hh:mm:ss " made
// "T " (WithoutTimeStamps), and each builder writes its lines so: "T " + message + CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace szl::test {

// The trace with each line's "hh:mm:ss " time stamp replaced by "T ", for exact comparison.
std::string WithoutTimeStamps(std::string_view trace);
// The same, and the PLC's clock (to the minute) replaced by "D": the trace of one run compared
// with that of another run of the same sensor against the same PLC.
std::string WithoutTimes(std::string_view trace);

namespace trace {

// One line of any message, as the trace holds it after WithoutTimeStamps.
std::string Line(std::string_view message);

// The run's first lines: the sensor's name, version and date, the parameters as the trace shows
// them, the PLC's address and type, the start of the connection.
std::string Identity();
std::string Params(std::string_view params);
std::string Starting();
std::string Opening(std::string_view params, std::string_view address, std::string_view plc_type);

// The connection: its type ("PG", "OP", "S7 Basic"...), a first attempt that failed and its
// retry, or no retry for want of time, the address as the profile wrote it with rack and slot or
// with the TSAPs, the PDU sizes.
std::string ConnectionType(std::string_view name);
std::string Retry();
std::string NoTimeForRetry();
std::string Connected(std::string_view address, int rack, int slot);
std::string ConnectedByTsap(std::string_view address, std::string_view local,
                            std::string_view remote);
std::string Pdu(int requested, int negotiated);
// The whole connection by rack and slot: type, "Unit Connection: OK", connected, PDU sizes.
std::string Connection(std::string_view type, std::string_view address, int rack, int slot,
                       int negotiated, int requested = 480);

// A step's result ("Unit Connection", "SZL-Listing", "Read SZL - Id=17"): OK, or its error.
std::string StepOk(std::string_view step);
std::string StepFailed(std::string_view step, std::string_view error);
std::string ReadOk(int id);
std::string ReadFailed(int id, std::string_view error);

// The PLC's clock as the trace shows it ("03.05.26 14:05"; "D" after WithoutTimes).
std::string Clock(std::string_view text);
// Bytes as "DMP " lines of 16 in hexadecimal, the last one padded with blanks.
std::string Dump(const std::vector<uint8_t>& bytes);

// A run ended early by `message` ("Error 1008: SPS Date/Time failed..."), and the run's last line.
std::string Stopped(std::string_view message);
std::string Ending();

}  // namespace trace
}  // namespace szl::test
