// The Zabbix and Prometheus flavours: each run below gives one JSON document and one text of
// the exposition format, compared whole, byte for byte, and read back with the strict readers
// of their formats. Nothing is written while the run goes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "output/monitor_output.h"
#include "output/output_flavours.h"
#include "support/run_fixture.h"
#include "support/strict_exposition.h"
#include "support/strict_json.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

TChannelRecord Record(int32_t id, std::string_view key, std::string_view name,
                      std::string_view value, bool read = true) {
  return {id, key, name, value, "Bytes", read};
}

// The exposition format's head of each metric, as the flavour writes it.
const std::string kUp =
    "# HELP szl_up 1 when the run read the PLC to the end without an error, else 0.\n"
    "# TYPE szl_up gauge\n";
const std::string kSeconds =
    "# HELP szl_run_seconds Wall time of the sensor's run.\n# TYPE szl_run_seconds gauge\n";
const std::string kErrorInfo =
    "# HELP szl_error_info The error that stands for the run, as its message.\n"
    "# TYPE szl_error_info gauge\n";
const std::string kBytes =
    "# HELP szl_bytes Bytes the PLC delivered for the SZL; none when not read.\n"
    "# TYPE szl_bytes gauge\n";
// The run's labels for the profile Press.Prf of the PLC 10.0.0.5, group 0.
const std::string kRun = "plc=\"10.0.0.5\",profile=\"Press.Prf\",group=\"0\"";

struct TDocumentCase {
  std::string name;
  std::function<void(RunSettings&)> steps;
  std::optional<std::string> fault;  // a fault that no step handles ends the run
  std::string zabbix;
  std::string prometheus;
};

void PrintTo(const TDocumentCase& c, std::ostream* os) { *os << c.name; }

class DocumentOutput : public RunFixture, public ::testing::WithParamInterface<TDocumentCase> {
 protected:
  DocumentOutput() {
    sys.args = {"Press.Prf", "Group=0", "Output=Zabbix"};
    settings.PlcAddress = "10.0.0.5";
    sys.elapsed_ms = 1234;
  }

  // The whole output of the case's run in `flavour`, with the exit code it ends with.
  std::string Run(const std::string& flavour, int& exit_code, bool& fault_line) {
    settings.Flavour = MakeOutputFlavour(flavour);
    GetParam().steps(settings);
    EXPECT_EQ(sys.FlushOut(), "") << flavour << ": nothing is written while the run goes";
    if (GetParam().fault) {
      ReportFaultInOutput(settings, *GetParam().fault);
      exit_code = FaultExitCode(settings);
      fault_line = FaultLineOnStderr(settings);
    } else {
      FinishOutput(settings);
      exit_code = OutputExitCode(settings);
    }
    return sys.FlushOut();
  }
};

TEST_P(DocumentOutput, ZabbixIsOneJsonDocument) {
  int exit_code = -1;
  bool fault_line = true;
  const std::string out = Run("Zabbix", exit_code, fault_line);
  EXPECT_EQ(out, GetParam().zabbix);
  EXPECT_NO_THROW(ParseStrictJson(out)) << out;
  EXPECT_EQ(exit_code, 0) << "the agent keeps the value of every document";
  EXPECT_FALSE(GetParam().fault && fault_line) << "the agent would add the line to the value";
}

TEST_P(DocumentOutput, PrometheusIsOneExpositionText) {
  int exit_code = -1;
  bool fault_line = false;
  const std::string out = Run("Prometheus", exit_code, fault_line);
  EXPECT_EQ(out, GetParam().prometheus);
  EXPECT_NO_THROW(ParseStrictExposition(out)) << out;
  EXPECT_EQ(exit_code, 0) << "a file that is written is published";
  EXPECT_TRUE(!GetParam().fault || fault_line) << "standard error is not in the file";
}

void Listing(RunSettings& s) {
  BeginOutput(s);
  ReportChannel(s, Record(0x0011, "S0.17", "S0.17: Modules", "116"));
  // A list the CPU does not have: read, and empty.
  ReportChannel(s, Record(0x0012, "S0.18", "S0.18:", "0"));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DocumentOutput,
    ::testing::Values(
        TDocumentCase{"ListingWithoutErrors",
                      [](RunSettings& s) {
                        Listing(s);
                        ReportSummary(s, " (SPS) Press: SZL-Listing / Group=0 ");
                        EndOutput(s);
                      },
                      std::nullopt,
                      "{\"state\":\"OK\",\"text\":\"(SPS) Press: SZL-Listing / Group=0\","
                      "\"errors\":[],\"channels\":[{\"id\":\"0x0011\",\"key\":\"S0.17\","
                      "\"name\":\"S0.17: Modules\",\"bytes\":116},{\"id\":\"0x0012\","
                      "\"key\":\"S0.18\",\"name\":\"S0.18:\",\"bytes\":0}]}\n",
                      kUp + "szl_up{" + kRun + "} 1\n" + kSeconds + "szl_run_seconds{" + kRun +
                          "} 1.234\n" + kBytes + "szl_bytes{" + kRun +
                          ",szl_id=\"0x0011\",szl=\"S0.17\",name=\"S0.17: Modules\"} 116\n"
                          "szl_bytes{" +
                          kRun + ",szl_id=\"0x0012\",szl=\"S0.18\",name=\"S0.18:\"} 0\n"},
        TDocumentCase{"ConnectionFailed",
                      [](RunSettings& s) {
                        BeginOutput(s);
                        ReportError(s, " Unit Connection: SPS TCP : Connection refused\r\n");
                        EndOutput(s);
                      },
                      std::nullopt,
                      "{\"state\":\"CRITICAL\",\"text\":\"Unit Connection: SPS TCP : Connection "
                      "refused\",\"errors\":[\"Unit Connection: SPS TCP : Connection refused\"],"
                      "\"channels\":[]}\n",
                      kUp + "szl_up{" + kRun + "} 0\n" + kSeconds + "szl_run_seconds{" + kRun +
                          "} 1.234\n" + kErrorInfo + "szl_error_info{" + kRun +
                          ",message=\"Unit Connection: SPS TCP : Connection refused\"} 1\n"},
        // After the connection is lost nothing more is read: those SZLs have no bytes, while
        // the first error stands for the run and every error is listed.
        TDocumentCase{
            "ConnectionLostMidway",
            [](RunSettings& s) {
              Listing(s);
              ReportError(s, "Read SZL - Id=19: SPS ISO : x");
              ReportChannel(s, Record(0x0013, "S0.19", "S0.19: User Memory Areas", "0", false));
              ReportError(s, "Error 1009: Run time of 45 s used up...");
              ReportChannel(s, Record(0x0014, "S0.20", "S0.20:", "0", false));
              EndOutput(s);
            },
            std::nullopt,
            "{\"state\":\"CRITICAL\",\"text\":\"Read SZL - Id=19: SPS ISO : x\","
            "\"errors\":[\"Read SZL - Id=19: SPS ISO : x\",\"Error 1009: Run time of "
            "45 s used up...\"],\"channels\":[{\"id\":\"0x0011\",\"key\":\"S0.17\","
            "\"name\":\"S0.17: Modules\",\"bytes\":116},{\"id\":\"0x0012\","
            "\"key\":\"S0.18\",\"name\":\"S0.18:\",\"bytes\":0},{\"id\":\"0x0013\","
            "\"key\":\"S0.19\",\"name\":\"S0.19: User Memory Areas\",\"bytes\":null},"
            "{\"id\":\"0x0014\",\"key\":\"S0.20\",\"name\":\"S0.20:\",\"bytes\":null}]}\n",
            kUp + "szl_up{" + kRun + "} 0\n" + kSeconds + "szl_run_seconds{" + kRun + "} 1.234\n" +
                kErrorInfo + "szl_error_info{" + kRun +
                ",message=\"Read SZL - Id=19: SPS ISO : x\"} 1\n" + kBytes + "szl_bytes{" + kRun +
                ",szl_id=\"0x0011\",szl=\"S0.17\",name=\"S0.17: Modules\"} 116\n"
                "szl_bytes{" +
                kRun + ",szl_id=\"0x0012\",szl=\"S0.18\",name=\"S0.18:\"} 0\n"},
        // An address that is none is the profile's fault, not the PLC's.
        TDocumentCase{"ProfileUnusable",
                      [](RunSettings& s) {
                        BeginOutput(s);
                        ReportError(s, "Unit Connection: SPS TCP : Invalid address", ecProfile);
                        EndOutput(s);
                      },
                      std::nullopt,
                      "{\"state\":\"UNKNOWN\",\"text\":\"Unit Connection: SPS TCP : Invalid "
                      "address\",\"errors\":[\"Unit Connection: SPS TCP : Invalid address\"],"
                      "\"channels\":[]}\n",
                      kUp + "szl_up{" + kRun + "} 0\n" + kSeconds + "szl_run_seconds{" + kRun +
                          "} 1.234\n" + kErrorInfo + "szl_error_info{" + kRun +
                          ",message=\"Unit Connection: SPS TCP : Invalid address\"} 1\n"},
        // Before the profile is read there is no address yet.
        TDocumentCase{
            "StartupError",
            [](RunSettings& s) {
              s.PlcAddress.clear();
              ReportStartupError(s, "  Error 1006: Profile D:\\S\\Press.Prf missing... ");
            },
            std::nullopt,
            "{\"state\":\"UNKNOWN\",\"text\":\"Error 1006: Profile D:\\\\S\\\\Press.Prf "
            "missing...\",\"errors\":[\"Error 1006: Profile D:\\\\S\\\\Press.Prf "
            "missing...\"],\"channels\":[]}\n",
            kUp + "szl_up{plc=\"\",profile=\"Press.Prf\",group=\"0\"} 0\n" + kSeconds +
                "szl_run_seconds{plc=\"\",profile=\"Press.Prf\",group=\"0\"} 1.234\n" + kErrorInfo +
                "szl_error_info{plc=\"\",profile=\"Press.Prf\",group=\"0\",message=\"Error "
                "1006: Profile D:\\\\S\\\\Press.Prf missing...\"} 1\n"},
        TDocumentCase{
            "TraceFileFailed", [](RunSettings& s) { ReportTraceFileFailed(s); }, std::nullopt,
            "{\"state\":\"UNKNOWN\",\"text\":\"* Trace-File failed...\",\"errors\":[\"* "
            "Trace-File failed...\"],\"channels\":[]}\n",
            kUp + "szl_up{" + kRun + "} 0\n" + kSeconds + "szl_run_seconds{" + kRun + "} 1.234\n" +
                kErrorInfo + "szl_error_info{" + kRun + ",message=\"* Trace-File failed...\"} 1\n"},
        // A fault replaces whatever the run had gathered: one document, one state.
        TDocumentCase{"FaultAfterAWholeListing",
                      [](RunSettings& s) {
                        Listing(s);
                        ReportSummary(s, "(SPS) Press: SZL-Listing / Group=0");
                        EndOutput(s);
                      },
                      "cannot write trace: disk full",
                      "{\"state\":\"UNKNOWN\",\"text\":\"cannot write trace: disk full\","
                      "\"errors\":[\"cannot write trace: disk full\"],\"channels\":[]}\n",
                      kUp + "szl_up{" + kRun + "} 0\n" + kSeconds + "szl_run_seconds{" + kRun +
                          "} 1.234\n" + kErrorInfo + "szl_error_info{" + kRun +
                          ",message=\"cannot write trace: disk full\"} 1\n"},
        // A directory that lists an SZL twice: the JSON document lists what the run reported,
        // the exposition text has one series of it, as the format requires.
        TDocumentCase{"SzlListedTwice",
                      [](RunSettings& s) {
                        ReportChannel(s, Record(0x0011, "S0.17", "S0.17: Modules", "116"));
                        ReportChannel(s, Record(0x0011, "S0.17", "S0.17: Modules", "117"));
                        ReportSummary(s, "(SPS) Press: SZL-Listing / Group=0");
                      },
                      std::nullopt,
                      "{\"state\":\"OK\",\"text\":\"(SPS) Press: SZL-Listing / Group=0\","
                      "\"errors\":[],\"channels\":[{\"id\":\"0x0011\",\"key\":\"S0.17\","
                      "\"name\":\"S0.17: Modules\",\"bytes\":116},{\"id\":\"0x0011\","
                      "\"key\":\"S0.17\",\"name\":\"S0.17: Modules\",\"bytes\":117}]}\n",
                      kUp + "szl_up{" + kRun + "} 1\n" + kSeconds + "szl_run_seconds{" + kRun +
                          "} 1.234\n" + kBytes + "szl_bytes{" + kRun +
                          ",szl_id=\"0x0011\",szl=\"S0.17\",name=\"S0.17: Modules\"} 116\n"},
        // Windows-1252 arrives as UTF-8; quotes, backslashes and line breaks keep both
        // documents whole.
        TDocumentCase{"TextsThatWouldBreakTheDocuments",
                      [](RunSettings& s) {
                        s.PlcAddress = "10.0.0.5";
                        ReportChannel(s, Record(0x0011, "S0.17",
                                                "S0.17: Gr\xFC\xDF"
                                                "e \"A\\B\"\r\nC",
                                                "8"));
                        ReportSummary(s, "(SPS) Halle \xB2: SZL-Listing / Group=0");
                      },
                      std::nullopt,
                      "{\"state\":\"OK\",\"text\":\"(SPS) Halle \xC2\xB2: SZL-Listing / "
                      "Group=0\",\"errors\":[],\"channels\":[{\"id\":\"0x0011\",\"key\":"
                      "\"S0.17\",\"name\":\"S0.17: Gr\xC3\xBC\xC3\x9F"
                      "e \\\"A\\\\B\\\"\\r\\nC\","
                      "\"bytes\":8}]}\n",
                      kUp + "szl_up{" + kRun + "} 1\n" + kSeconds + "szl_run_seconds{" + kRun +
                          "} 1.234\n" + kBytes + "szl_bytes{" + kRun +
                          ",szl_id=\"0x0011\",szl=\"S0.17\",name=\"S0.17: Gr\xC3\xBC\xC3\x9F"
                          "e \\\"A\\\\B\\\"\\nC\"} 8\n"}),
    ParamName());

// The profile's file name and the group label the run's samples as the arguments gave them,
// in UTF-8 too; the run's wall time keeps three decimals whatever the locale.
class DocumentFlavour : public RunFixture {};

TEST_F(DocumentFlavour, PrometheusLabelsAreTheRunsOwn) {
  sys.args = {"Pr\xE4sse.Prf", "Group=$11", "Output=Prometheus"};
  settings.Group = 17;
  settings.PlcAddress = "192.168.1.10";
  sys.elapsed_ms = 45007;
  settings.Flavour = MakeOutputFlavour("Prometheus");
  ReportSummary(settings, "s");
  FinishOutput(settings);
  EXPECT_EQ(sys.FlushOut(),
            kUp + "szl_up{plc=\"192.168.1.10\",profile=\"Pr\xC3\xA4sse.Prf\",group=\"17\"} 1\n" +
                kSeconds +
                "szl_run_seconds{plc=\"192.168.1.10\",profile=\"Pr\xC3\xA4sse.Prf\",group=\"17\"} "
                "45.007\n");
}

// A document that could not be written is no answer: the exit code 1 and the fault's line on
// standard error say so, as in the line flavours.
TEST_F(DocumentFlavour, AFaultDocumentThatCannotBeWrittenEndsWithExitCode1) {
  for (const char* flavour : {"Zabbix", "Prometheus"}) {
    settings.Flavour = MakeOutputFlavour(flavour);
    sys.fail_stdout = true;
    EXPECT_ANY_THROW(ReportFaultInOutput(settings, "standard output: broken pipe")) << flavour;
    EXPECT_EQ(FaultExitCode(settings), 1) << flavour;
    EXPECT_TRUE(FaultLineOnStderr(settings)) << flavour;
  }
}

}  // namespace
}  // namespace szl::test
