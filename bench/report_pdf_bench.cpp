// Writing the PDF report of a protocol of 100 signatures, beside pdftotext reading that report
// back; one run gives both times and their ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/compare_report.h"
#include "report/pdf_report_writer.h"
#include "report/report_data.h"
#include "report/report_parts.h"

// Times the building and writing of a report against a pdftotext process that reads it. Protocol
// and Parts make the writer's inputs once and share them between the benchmarks, and ReportPath is
// where the two sides meet: the writer leaves its file there and the reader takes it from there.
// The variable declared here hands this process's environment on to the spawned reader.
extern char** environ;

namespace {

constexpr int kSignatures = 100;

// The protocol XML of kSignatures signature records, as the builder writes it.
const std::string& Protocol() {
  static const std::string xml = [] {
    CqemReportData data;
    data.SetLanguage(0);
    for (int n = 0; n < kSignatures; ++n) {
      CqemReportSignature signature;
      // The number makes the signatories differ while the other fields repeat; the umlauts bring
      // text beyond ASCII into the report.
      signature.m_signatory.SetText(("Erika Müller " + std::to_string(n)).c_str());
      signature.m_issuer.SetText("CN=Test-CA Größe, O=Quillbox, C=DE");
      signature.m_serialNumber.SetText("0A:1B:2C:3D");
      signature.m_signingTime.SetText("01.01.2026 12:00:00");
      signature.m_hashResult.SetText("positiv");
      signature.m_hashAlgorithm.SetText("SHA-256");
      signature.m_hashValue.SetText("3F:2A:99:01:3F:2A:99:01:3F:2A:99:01:3F:2A:99:01:3F:2A:99:01:3F:2A:99:01");
      data.AddSignature(signature);
    }
    data.WriteXml(CqemString());
    // Copied with its length, since data and the text it holds end with the lambda.
    return std::string(data.GetXml().GetText(), data.GetXml().GetLength());
  }();
  return xml;
}

std::string ReportPath() { return (qem::bench::InputFolder("qem-report-pdf-bench") / "report.pdf").string(); }

const CqemReportParts& Parts() {
  static const CqemReportParts parts = [] {
    CqemReportParts loaded;
    loaded.Load();
    return loaded;
  }();
  return parts;
}

void BM_WriteReport(benchmark::State& state) {
  const std::string path = ReportPath();
  for (auto _ : state) {
    // Each round takes a new writer through Begin, Build and Write, so no pages carry over from
    // the last one.
    CqemPdfReportWriter writer;
    writer.Begin(path);
    writer.Build(Protocol(), true, Parts(), "bench");
    if (!writer.Write(path)) state.SkipWithError("the report was not written");
  }
}
BENCHMARK(BM_WriteReport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftotextReadsReport(benchmark::State& state) {
  const std::string path = ReportPath();
  // Lets this benchmark run alone under a filter; a report that is already there is read as it is.
  if (!std::filesystem::exists(path)) {
    CqemPdfReportWriter writer;
    writer.Begin(path);
    writer.Build(Protocol(), true, Parts(), "bench");
    static_cast<void>(writer.Write(path));
  }
  for (auto _ : state) {
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 of the child goes to /dev/null, where the text ends up because "-" below sends
    // it to standard output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // posix_spawnp wants pointers to non-const characters and a null pointer at the end, hence the
    // casts.
    std::vector<char*> argv = {const_cast<char*>("pdftotext"), const_cast<char*>(path.c_str()),
                               const_cast<char*>("-"), nullptr};
    const int rc = posix_spawnp(&pid, "pdftotext", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: if the spawn failed there is no child, and rc != 0 skips waitpid. A
    // program that could not be started may also show up as a non-zero exit status.
    if (rc != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("pdftotext failed");
  }
}
// Wall-clock time, because the work is done in the child and this process's CPU time would miss
// it.
BENCHMARK(BM_PdftotextReadsReport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QEM_BENCH_COMPARE("BM_WriteReport", "BM_PdftotextReadsReport", "below 1x");
QEM_BENCH_MAIN()
