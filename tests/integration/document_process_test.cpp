// The Zabbix and Prometheus flavours of the real szl-sensor with the real Snap7 library: whole
// documents of a run against the scripted S7 peer, of the run's own errors and of a fault, each
// written in one write, with the exit code 0 whenever a document was written; and a sensor
// started outside its base directory answers in its flavour too.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>

#include "support/s7_peer.h"
#include "support/sensor_dir.h"
#include "support/strict_exposition.h"
#include "support/strict_json.h"
#include "support/test_names.h"

namespace szl::test {
namespace {
namespace fs = std::filesystem;

// The run's wall time is the one figure that differs from run to run.
std::string WithoutRunSeconds(const std::string& text) {
  static const std::regex seconds(R"((\nszl_run_seconds\{[^}]*\} )[0-9]+\.[0-9]{3}\n)");
  return std::regex_replace(text, seconds, "$1S\n");
}

std::string PrometheusHead(const std::string& labels, bool up) {
  return PrometheusRunLines(labels, up, "S");
}

struct TDocumentRunCase {
  std::string name;
  bool peer;                      // the scripted peer listens on the profile's address
  std::vector<std::string> args;  // after the profile's name and the flavour
  std::function<void(const SensorDir&)> prepare;
  std::string zabbix;
  std::string prometheus;  // with the run's seconds as "S"
  std::string prometheus_err;
};

void PrintTo(const TDocumentRunCase& c, std::ostream* os) { *os << c.name; }

class DocumentRun : public ::testing::TestWithParam<TDocumentRunCase> {
 protected:
  void SetUp() override {
    ip_ = LoopbackAddressForCurrentTest();
    if (GetParam().peer) {
      peer_ = std::make_unique<S7Peer>(
          ip_, std::vector<std::string>{"ids 0x0011,0x0012,0x0013", "on id=0x0012 dlen=3"});
      if (!peer_->Running()) GTEST_SKIP() << peer_->SkipReason();
    }
    dir_.WriteFile("P.Prf", S7Profile(ip_));
    if (GetParam().prepare) GetParam().prepare(dir_);
  }

  ProcessResult Run(const std::string& flavour) {
    std::vector<std::string> args = {"P.Prf", "Output=" + flavour};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    ProcessOptions options;
    options.record_writes = true;
    ProcessResult r = dir_.Run(args, options);
    EXPECT_EQ(r.exit_code, 0) << "a document was written: " << r.err;
    EXPECT_EQ(r.out_writes, std::vector<std::string>{r.out}) << "in one write";
    return r;
  }

  // Replaces "IP" in an expected text with the test's address.
  std::string WithAddress(const std::string& text) const {
    return std::regex_replace(text, std::regex("\\bIP\\b"), ip_);
  }

  std::string ip_;
  std::unique_ptr<S7Peer> peer_;
  SensorDir dir_;
};

TEST_P(DocumentRun, ZabbixDocumentWhole) {
  const ProcessResult r = Run("Zabbix");
  EXPECT_EQ(r.out, WithAddress(GetParam().zabbix));
  EXPECT_NO_THROW(ParseStrictJson(r.out)) << r.out;
  EXPECT_EQ(r.err, "") << "the agent adds standard error to the value";
}

TEST_P(DocumentRun, PrometheusDocumentWhole) {
  const ProcessResult r = Run("Prometheus");
  EXPECT_EQ(WithoutRunSeconds(r.out), WithAddress(GetParam().prometheus));
  EXPECT_NO_THROW(ParseStrictExposition(r.out)) << r.out;
  EXPECT_EQ(r.err, GetParam().prometheus_err);
}

const std::string kRunLabels = "plc=\"IP\",profile=\"P.Prf\",group=\"0\"";
const std::string kNoAddress = "plc=\"\",profile=\"P.Prf\",group=\"0\"";
const std::string kReadFailed = "Read SZL - Id=18: SPS CLI : invalid CPU answer";
const std::string kBadGroup = "\\\"12abc\\\" is not a valid integer value";

std::vector<TDocumentRunCase> Cases() {
  return {
      {"SzlReadFailed",
       true,
       {},
       nullptr,
       "{\"state\":\"CRITICAL\",\"text\":\"" + kReadFailed + "\",\"errors\":[\"" + kReadFailed +
           "\"],\"channels\":[{\"id\":\"0x0011\",\"key\":\"S0.17\",\"name\":\"S0.17: Modul "
           "Identification\",\"bytes\":32},{\"id\":\"0x0012\",\"key\":\"S0.18\",\"name\":\"S0.18: "
           "CPU Characteristics\",\"bytes\":null},{\"id\":\"0x0013\",\"key\":\"S0.19\","
           "\"name\":\"S0.19: User Memory Areas\",\"bytes\":32}]}\n",
       PrometheusHead(kRunLabels, false) + PrometheusErrorLines(kRunLabels, kReadFailed) +
           "# HELP szl_bytes Bytes the PLC delivered for the SZL; none when not read.\n"
           "# TYPE szl_bytes gauge\n"
           "szl_bytes{" +
           kRunLabels +
           ",szl_id=\"0x0011\",szl=\"S0.17\",name=\"S0.17: Modul Identification\"} 32\n"
           "szl_bytes{" +
           kRunLabels + ",szl_id=\"0x0013\",szl=\"S0.19\",name=\"S0.19: User Memory Areas\"} 32\n",
       ""},
      // A fault that no step handles: the document says so, and standard error only where it
      // is not part of the answer.
      {"GroupThatIsNoInteger",
       false,
       {"Group=12abc"},
       nullptr,
       ZabbixUnknown(kBadGroup),
       // The group is read before the profile: there is no address yet.
       PrometheusHead(kNoAddress, false) + PrometheusErrorLines(kNoAddress, kBadGroup),
       "szl-sensor: \"12abc\" is not a valid integer value\n"},
      {"TraceFileFailed",
       false,
       {"Profiler.Prf"},
       [](const SensorDir& d) { fs::create_directory(d.File("Profiler.Trc")); },
       ZabbixUnknown("* Trace-File failed..."),
       PrometheusHead(kNoAddress, false) +
           PrometheusErrorLines(kNoAddress, "* Trace-File failed..."),
       ""},
  };
}

INSTANTIATE_TEST_SUITE_P(DocumentFlavours, DocumentRun, ::testing::ValuesIn(Cases()), ParamName());

// Started outside its base directory, by a sensor whose drive root is the folder "drives" of
// the directory it is started in: without the install-root file error 1002, and through it the
// profile found there, each in the flavour asked for.
TEST(DocumentFlavours, AnswerWhereverTheSensorStarts) {
  SensorDir dir;
  fs::remove(dir.File("szl-sensor"));
  const std::string sensor = BuiltProgram("tests/own-drives/szl-sensor");
  const std::string not_found = "Error 1002: File \\\"C:\\\\Prtg_Path.Txt\\\" not found";
  const std::string invalid = "Error 1007: Profile Parameters invalid...";
  for (const std::string flavour : {"Zabbix", "Prometheus"}) {
    fs::remove_all(dir.File("drives"));
    ProcessResult r =
        RunProcess({sensor, "P.Prf", "Output=" + flavour}, {.working_dir = dir.Path()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string labels = "plc=\"\",profile=\"P.Prf\",group=\"0\"";
    EXPECT_EQ(WithoutRunSeconds(r.out),
              flavour == "Zabbix"
                  ? ZabbixUnknown(not_found)
                  : PrometheusHead(labels, false) + PrometheusErrorLines(labels, not_found));

    const fs::path base = dir.File("drives/c/monitor/Custom Sensors/ExeXml");
    fs::create_directories(base);
    fs::create_symlink(sensor, base / "szl-sensor");
    dir.WriteFile("drives/c/monitor/Custom Sensors/ExeXml/P.Prf",
                  "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\n");
    dir.WriteFile("drives/c/Prtg_Path.Txt", "C:\\monitor\r\n");
    r = RunProcess({sensor, "P.Prf", "Output=" + flavour}, {.working_dir = dir.Path()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string read = "plc=\"127.0.0.1\",profile=\"P.Prf\",group=\"0\"";
    EXPECT_EQ(WithoutRunSeconds(r.out),
              flavour == "Zabbix"
                  ? ZabbixUnknown(invalid)
                  : PrometheusHead(read, false) + PrometheusErrorLines(read, invalid));
  }
}

}  // namespace
}  // namespace szl::test
