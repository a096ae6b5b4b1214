// The Linux release's sensor read by the real agents of two monitoring servers, set up as the
// manual says, with its lines taken from the manual's own text: the Zabbix agent 6.0 asked for
// the master item by `zabbix_agentd -t` with the manual's UserParameter, and the node exporter
// serving the file that the manual's cron line and systemd unit write. Each against plc-sim,
// a PLC that is down, and a peer that drops the connection midway; every document is read with
// the strict readers of its format.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/metrics_agents.h"
#include "support/plc_sim.h"
#include "support/process.h"
#include "support/s7_peer.h"
#include "support/sensor_dir.h"
#include "support/strict_exposition.h"
#include "support/strict_json.h"
#include "support/test_names.h"

namespace szl::test {
namespace {
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The folders the manual's lines name, which the tests replace with their own.
const std::string kManualSensorDir = "/opt/szl-sensor";
const std::string kManualTextfileDir = "/var/lib/prometheus/node-exporter";

// The manual's fenced code block that holds `marker`; fails the test when there is none.
std::string ManualBlockHolding(const std::string& marker) {
  const std::string manual = ReadWholeFile(SZL_MANUAL);
  const size_t at = manual.find(marker);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the manual has no \"" << marker << "\"";
    return "";
  }
  const size_t from = manual.rfind("```\n", at);
  const size_t to = manual.find("```", at);
  return manual.substr(from + 4, to - from - 4);
}

// The manual's line that begins with `prefix`, within a code block.
std::string ManualLine(const std::string& prefix) {
  const std::string block = ManualBlockHolding("\n" + prefix);
  const size_t at = block.find(prefix);
  if (at == std::string::npos) return "";
  return block.substr(at, block.find('\n', at) - at);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string Hex4(int id) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", id);
  return text;
}

// One SZL as the documents give it: the number of its partial list in group 0, its channel
// name, and its bytes, none when it was not read.
struct TSzl {
  int number = 0;
  std::string name;
  std::optional<int> bytes;
};

struct TExpectedRun {
  std::string state;  // OK, CRITICAL or UNKNOWN
  std::vector<std::string> errors;
  std::string summary;  // of a run without errors
  std::vector<TSzl> szls;
};

// What the XML flavour of the same sensor reports for the same PLC: every channel with its
// value, for a run without errors.
std::vector<TSzl> SzlsOfXml(const std::string& xml) {
  static const std::regex channel(
      R"(<Result><Channel>S0\.(\d+):([^<]*)</Channel>\r\n(?:<Unit>Custom</Unit>\r\n<CustomUnit>Bytes</CustomUnit>\r\n)?<Value>(\d+)</Value></Result>)");
  std::vector<TSzl> szls;
  for (std::sregex_iterator it(xml.begin(), xml.end(), channel), end; it != end; ++it)
    szls.push_back(
        {std::stoi((*it)[1]), "S0." + (*it)[1].str() + ":" + (*it)[2].str(), std::stoi((*it)[3])});
  return szls;
}

enum TPlcKind { pkSimulated, pkDown, pkFailsMidway };

struct TAgentCase {
  const char* name;
  TPlcKind plc;
};

void PrintTo(const TAgentCase& c, std::ostream* os) { *os << c.name; }

// A channel name as Notepad saves it in "ANSI", with what the documents must escape, and the
// same name in UTF-8.
const std::string kNameIn1252 =
    "Pr\xFC"
    "fst\xE4nde \"A\\B\"";
const std::string kNameInUtf8 =
    "Pr\xC3\xBC"
    "fst\xC3\xA4nde \"A\\B\"";
const std::string kSummary = "(SPS) Press control: SZL-Listing / Group=0";
const std::string kRefused = "Unit Connection: SPS TCP : Connection refused";
const std::string kReset =
    "Read SZL - Id=18: SPS ISO : An error occurred during recv TCP : Connection reset by peer";

// The release tarball unpacked into the test's own folder with the sample profile for the
// case's PLC, and that PLC.
class AgentTest : public ::testing::TestWithParam<TAgentCase> {
 protected:
  void SetUp() override {
    if (*SZL_PACKAGE_MISSING) GTEST_SKIP() << SZL_PACKAGE_MISSING;
    dir_ = FreshTestDir(SZL_AGENT_TEST_DIR);
    const ProcessResult unpack =
        RunProcess({SZL_TAR, "-xzf", SZL_LINUX_PACKAGE}, {.working_dir = dir_.string()});
    ASSERT_EQ(unpack.exit_code, 0) << SZL_LINUX_PACKAGE << ": " << unpack.err;
    package_ = dir_ / SZL_LINUX_PACKAGE_NAME;
    const std::string address = LoopbackAddressForCurrentTest();
    if (GetParam().plc == pkSimulated) {
      sim_ = std::make_unique<PlcSim>(address);
      if (!sim_->Running()) GTEST_SKIP() << sim_->SkipReason();
    } else if (GetParam().plc == pkFailsMidway) {
      peer_ = std::make_unique<S7Peer>(
          address, std::vector<std::string>{"ids 0x0011,0x0012,0x0013", "on id=0x0012 reset"});
      if (!peer_->Running()) GTEST_SKIP() << peer_->SkipReason();
    }
    WriteWholeFile(package_ / "Press.Prf",
                   S7Profile(address, {"SPS-Type...: S7 - 300", "Description: Press control",
                                       "* S0.17: " + kNameIn1252}));
    expected_ = Expected();
  }

  TExpectedRun Expected() {
    switch (GetParam().plc) {
      case pkSimulated: {
        const ProcessResult xml = RunProcess({"./szl-sensor", "Press.Prf", "Group=0"},
                                             {.working_dir = package_.string()});
        std::vector<TSzl> szls = SzlsOfXml(xml.out);
        EXPECT_EQ(szls.size(), 31u) << xml.out;
        // The XML flavour gives the name as character references.
        for (TSzl& szl : szls)
          if (szl.number == 17) szl.name = "S0.17: " + kNameInUtf8;
        return {"OK", {}, kSummary, szls};
      }
      case pkDown:
        return {"CRITICAL", {kRefused}, "", {}};
      case pkFailsMidway:
        return {"CRITICAL",
                {kReset},
                "",
                {{17, "S0.17: " + kNameInUtf8, 32},
                 {18, "S0.18: CPU Characteristics", std::nullopt},
                 {19, "S0.19: User Memory Areas", std::nullopt}}};
    }
    return {};
  }

  // The run's bound: the sensor's 45 s, and what a loaded machine adds to starting it.
  static constexpr milliseconds kRunBound{50000};

  fs::path dir_;
  fs::path package_;
  std::unique_ptr<PlcSim> sim_;
  std::unique_ptr<S7Peer> peer_;
  TExpectedRun expected_;
};

// ---------------------------------------------------------------------------------------------
// Zabbix

class ZabbixAgent : public AgentTest {};

TEST_P(ZabbixAgent, ReadsTheMasterItemAsTheManualSetsItUp) {
  if (!*SZL_ZABBIX_AGENTD) GTEST_SKIP() << "zabbix_agentd (apt package zabbix-agent) was not found";
  const std::string block = ManualBlockHolding("\nUserParameter=szl.sensor[*],");
  ASSERT_NE(block.find("Timeout=30\n"), std::string::npos) << block;
  const fs::path config = dir_ / "zabbix_agentd.conf";
  WriteWholeFile(config, ReplaceAll(block, kManualSensorDir, package_.string()));

  const TZabbixValue got =
      TestZabbixItem(SZL_ZABBIX_AGENTD, config, "szl.sensor[Press.Prf,0]", kRunBound);
  ASSERT_EQ(got.type, "t") << got.output;
  TJsonValue doc;
  ASSERT_NO_THROW(doc = ParseStrictJson(got.value)) << got.value;
  ASSERT_EQ(doc.kind, TJsonValue::jkObject);
  std::vector<std::string> names;
  for (const auto& member : doc.members) names.push_back(member.first);
  EXPECT_EQ(names, (std::vector<std::string>{"state", "text", "errors", "channels"}));

  EXPECT_EQ(doc["state"].text, expected_.state);
  EXPECT_EQ(doc["text"].text, expected_.errors.empty() ? expected_.summary : expected_.errors[0]);
  std::vector<std::string> errors;
  for (const auto& error : doc["errors"].items) errors.push_back(error.text);
  EXPECT_EQ(errors, expected_.errors);

  const std::vector<TJsonValue>& channels = doc["channels"].items;
  ASSERT_EQ(channels.size(), expected_.szls.size()) << got.value;
  for (size_t i = 0; i < channels.size(); ++i) {
    const TSzl& szl = expected_.szls[i];
    const TJsonValue& channel = channels[i];
    EXPECT_EQ(channel["id"].text, Hex4(szl.number));
    EXPECT_EQ(channel["key"].text, "S0." + std::to_string(szl.number));
    EXPECT_EQ(channel["name"].text, szl.name);
    if (szl.bytes) {
      EXPECT_EQ(channel["bytes"].kind, TJsonValue::jkNumber) << szl.name;
      EXPECT_EQ(channel["bytes"].text, std::to_string(*szl.bytes)) << szl.name;
    } else {
      EXPECT_EQ(channel["bytes"].kind, TJsonValue::jkNull) << szl.name;
    }
  }
}

const TAgentCase kCases[] = {
    {"PlcSim", pkSimulated}, {"PlcDown", pkDown}, {"PeerFailsMidway", pkFailsMidway}};

INSTANTIATE_TEST_SUITE_P(Plcs, ZabbixAgent, ::testing::ValuesIn(kCases), ParamName());

// ---------------------------------------------------------------------------------------------
// Prometheus

class NodeExporterTextfile : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!*SZL_NODE_EXPORTER)
      GTEST_SKIP() << "the node exporter (apt package prometheus-node-exporter) was not found";
    textfiles_ = dir_ / "textfiles";
    fs::create_directories(textfiles_);
    exporter_ = std::make_unique<NodeExporter>(SZL_NODE_EXPORTER, LoopbackAddressForCurrentTest(1),
                                               textfiles_);
    ASSERT_TRUE(exporter_->Running()) << exporter_->Error();
  }

  // Runs one of the manual's command lines with the test's folders in place of the manual's,
  // as the shell that cron or systemd starts runs it; its wall time is given back.
  milliseconds RunManualCommand(const std::string& command) {
    const std::string line =
        ReplaceAll(ReplaceAll(command, kManualTextfileDir, textfiles_.string()), kManualSensorDir,
                   package_.string());
    const auto started = std::chrono::steady_clock::now();
    const ProcessResult r = RunProcess({"/bin/sh", "-c", line},
                                       {.working_dir = package_.string(), .timeout = kRunBound});
    const auto took =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(r.exit_code, 0) << line << "\n" << r.err;
    return took;
  }

  // The exporter's answer holds the file's every sample as the sensor meant it.
  void ExpectServed(milliseconds run_wall_time) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(textfiles_))
      files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"szl_press.prom"}) << "no file left but the one";

    const THttpAnswer answer = exporter_->Scrape();
    ASSERT_EQ(answer.status, 200) << answer.error;
    TExposition metrics;
    ASSERT_NO_THROW(metrics = ParseStrictExposition(answer.body)) << answer.body;

    const TExpositionFamily* scrape_error = metrics.Family("node_textfile_scrape_error");
    ASSERT_NE(scrape_error, nullptr) << answer.body;
    ASSERT_EQ(scrape_error->samples.size(), 1u);
    EXPECT_EQ(scrape_error->samples[0].value, "0") << answer.body;
    const TExpositionFamily* mtime = metrics.Family("node_textfile_mtime_seconds");
    ASSERT_NE(mtime, nullptr) << answer.body;
    ASSERT_EQ(mtime->samples.size(), 1u);
    // Version 1.5 names the file by its whole path, as the manual's example shows it.
    EXPECT_EQ(LabelValue(mtime->samples[0], "file"), (textfiles_ / "szl_press.prom").string());

    // The exporter serves each sample's labels sorted by name, and the samples sorted by them.
    const std::string address = LoopbackAddressForCurrentTest();
    const TLabels run_labels = {{"group", "0"}, {"plc", address}, {"profile", "Press.Prf"}};
    const TExpositionFamily* up = metrics.Family("szl_up");
    ASSERT_NE(up, nullptr) << answer.body;
    EXPECT_EQ(up->type, "gauge");
    ASSERT_EQ(up->samples.size(), 1u);
    EXPECT_EQ(up->samples[0].labels, run_labels);
    EXPECT_EQ(up->samples[0].value, expected_.state == "OK" ? "1" : "0");

    const TExpositionFamily* run_seconds = metrics.Family("szl_run_seconds");
    ASSERT_NE(run_seconds, nullptr) << answer.body;
    ASSERT_EQ(run_seconds->samples.size(), 1u);
    EXPECT_EQ(run_seconds->samples[0].labels, run_labels);
    const double seconds_taken = std::stod(run_seconds->samples[0].value);
    EXPECT_GT(seconds_taken, 0.0);
    EXPECT_LE(seconds_taken, run_wall_time.count() / 1000.0) << "within the command's own time";

    const TExpositionFamily* error_info = metrics.Family("szl_error_info");
    if (expected_.errors.empty()) {
      EXPECT_EQ(error_info, nullptr) << answer.body;
    } else {
      ASSERT_NE(error_info, nullptr) << answer.body;
      ASSERT_EQ(error_info->samples.size(), 1u);
      TLabels labels = run_labels;
      labels.insert(labels.begin() + 1, {"message", expected_.errors[0]});
      EXPECT_EQ(error_info->samples[0].labels, labels);
      EXPECT_EQ(error_info->samples[0].value, "1");
    }

    std::vector<std::pair<TLabels, std::string>> expected_bytes;
    for (const TSzl& szl : expected_.szls) {
      if (!szl.bytes) continue;  // an SZL not read has no sample
      TLabels labels = run_labels;
      labels.insert(labels.end(), {{"szl_id", Hex4(szl.number)},
                                   {"szl", "S0." + std::to_string(szl.number)},
                                   {"name", szl.name}});
      std::sort(labels.begin(), labels.end());
      expected_bytes.emplace_back(labels, std::to_string(*szl.bytes));
    }
    std::sort(expected_bytes.begin(), expected_bytes.end());
    const TExpositionFamily* bytes = metrics.Family("szl_bytes");
    std::vector<std::pair<TLabels, std::string>> served;
    if (bytes != nullptr) {
      EXPECT_EQ(bytes->type, "gauge");
      for (const auto& sample : bytes->samples) {
        EXPECT_FALSE(sample.timestamp);
        served.emplace_back(sample.labels, sample.value);
      }
    }
    EXPECT_EQ(served, expected_bytes) << answer.body;
  }

  fs::path textfiles_;
  std::unique_ptr<NodeExporter> exporter_;
};

TEST_P(NodeExporterTextfile, ServesTheFileTheManualsCronLineWrites) {
  const std::string line = ManualLine("* * * * * monitor ");
  ASSERT_FALSE(line.empty());
  // Five time fields and the user, then the command.
  const std::string command = line.substr(std::string("* * * * * monitor ").size());
  ASSERT_EQ(command.find('%'), std::string::npos) << "cron would take a % for a line end";
  ExpectServed(RunManualCommand(command));
}

// A systemd unit takes "$$" for one "$" and starts its command in WorkingDirectory; the rest of
// the line the shell reads as systemd splits it.
TEST_P(NodeExporterTextfile, ServesTheFileTheManualsSystemdUnitWrites) {
  const std::string unit = ManualBlockHolding("\nExecStart=");
  ASSERT_NE(unit.find("\nWorkingDirectory=" + kManualSensorDir + "\n"), std::string::npos);
  const std::string exec = ManualLine("ExecStart=");
  ExpectServed(
      RunManualCommand(ReplaceAll(exec.substr(std::string("ExecStart=").size()), "$$", "$")));
}

INSTANTIATE_TEST_SUITE_P(Plcs, NodeExporterTextfile, ::testing::ValuesIn(kCases), ParamName());

}  // namespace
}  // namespace szl::test
