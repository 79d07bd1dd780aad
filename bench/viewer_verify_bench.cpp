// Verifying every signature of a PDF with ten signatures from the viewer's report (each field
// cut out and checked by job 0x2100 through job server and kernel host), beside pdfsig on the
// same file (a process per run, so both are compared by wall-clock time). The ten signatures are
// made once through the same road by the signing module pdfsealer with the bundled soft token.
// Goal: within 1.5x. About half of pdfsig's figure is its process start and the file's opening,
// which our road has done already: the fair pair subtracts, run by run, a pdfsig run on the same
// PDF before it was signed (the same pages, no signature) from the one on the signed file.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "connector/tests/staged_road.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/command.h"
#include "viewer/doc/pdf_signer.h"
#include "viewer/doc/tiff_doc.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSignatures = 10;
// The report's entry of field k (from 0) is 201 + k.
constexpr int kLastFieldEntry = 201 + kSignatures - 1;

std::string TenPlainPdf() {
  const std::string body =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>\nendobj\n";
  const std::string xref = "xref\n0 4\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n"
                           "0000000115 00000 n \n";
  return body + xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(body.size()) +
         "\n%%EOF\n";
}

struct World {
  bool ok = false;
  std::string error;
  std::string folder, pdf, plain;
  std::unique_ptr<qem::testing::StagedRoad> road;

  World() {
    char pattern[] = "/tmp/qemviewverify-XXXXXX";
    if (!mkdtemp(pattern)) {
      error = "mkdtemp failed";
      return;
    }
    folder = pattern;
    // Every kernel dialog is confirmed: the signing confirmations with OK, the verification
    // results (which have no OK button) with Close.
    std::string steps;
    for (int i = 0; i < 2000; ++i) steps += "[dialog401]\nbutton=IDCANCEL\n[*]\nbutton=IDOK\n";
    try {
      road = std::make_unique<qem::testing::StagedRoad>(
          QEM_BENCH_STAGE, folder + "/road", std::vector<std::pair<DWORD, DWORD>>{{0x3, 1}},
          std::vector<qem::testing::PcscReaderLine>{}, steps);
    } catch (const std::exception& e) {
      error = e.what();
      return;
    }
    if (road->SoftTokenContainer().empty()) {
      error = "the soft token's key never appeared";
      return;
    }
    pdf = folder + "/ten.pdf";
    plain = folder + "/plain.pdf";
    { std::ofstream(pdf, std::ios::binary) << TenPlainPdf(); }
    { std::ofstream(plain, std::ios::binary) << TenPlainPdf(); }
    // The module's question whether to make a visible signature: No, each time.
    std::vector<platform::ui::DialogStep> answers;
    for (int i = 0; i < kSignatures; ++i) answers.push_back({"Varentek Quillbox", {}, "IDNO"});
    platform::ui::DialogScript::Activate(platform::ui::DialogScript(std::move(answers)));
    CQemTiffDoc doc;
    CQemTiffDoc::Host host;
    host.loadText = [](UINT) { return std::string(); };
    doc.SetHost(host);
    if (!doc.OnOpenDocument(pdf)) {
      error = "the plain PDF does not open";
      return;
    }
    CQemPdfSigner signer(std::string(QEM_BENCH_STAGE) + "/pdfsealer.so", host.loadText);
    for (int i = 0; i < kSignatures; ++i) {
      if (signer.Create(doc, CQemPdfSigner::kStart) != CQemPdfSigner::Outcome::kSigned) {
        error = "signature " + std::to_string(i + 1) + " failed";
        return;
      }
    }
    ok = true;
  }
  ~World() {
    road.reset();
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

std::unique_ptr<World> g_world;

World& TheWorld() {
  if (!g_world) g_world = std::make_unique<World>();
  return *g_world;
}

void BM_ViewerVerifyTenSignatures(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  CQemTiffDoc doc;
  CQemTiffDoc::Host host;
  host.loadText = [](UINT) { return std::string(); };
  doc.SetHost(host);
  if (!doc.OnOpenDocument(w.pdf)) return state.SkipWithError("the signed PDF does not open");
  for (auto _ : state) {
    for (int k = 0; k < kSignatures; ++k) doc.VerifyPdfField(k);
  }
  const CqemSigReportEntry* last = doc.Report().GetEntry(kLastFieldEntry, false);
  if (!last || last->resultText.empty()) state.SkipWithError("the tenth field has no result in the report");
}
BENCHMARK(BM_ViewerVerifyTenSignatures)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PdfsigTenSignatures(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  for (auto _ : state) {
    const auto run = qem::testing::RunCommand({"pdfsig", w.pdf});
    if (run.output.find("Signature #10") == std::string::npos) return state.SkipWithError("pdfsig found fewer than ten");
  }
}
BENCHMARK(BM_PdfsigTenSignatures)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// pdfsig's verification alone: its run on the signed file less its run on the unsigned one.
void BM_PdfsigTenSignaturesLessStart(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto run = qem::testing::RunCommand({"pdfsig", w.pdf});
    const auto middle = std::chrono::steady_clock::now();
    (void)qem::testing::RunCommand({"pdfsig", w.plain});
    const auto end = std::chrono::steady_clock::now();
    if (run.output.find("Signature #10") == std::string::npos) return state.SkipWithError("pdfsig found fewer than ten");
    const double signedRun = std::chrono::duration<double>(middle - start).count();
    const double unsignedRun = std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(std::max(signedRun - unsignedRun, 1e-6));
  }
}
BENCHMARK(BM_PdfsigTenSignaturesLessStart)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

QEM_BENCH_COMPARE("BM_ViewerVerifyTenSignatures", "BM_PdfsigTenSignatures",
                  "ten PDF signatures verified from the viewer's report through the road against "
                  "pdfsig on the same file, its process start included (goal: within 1.5x)");
QEM_BENCH_COMPARE("BM_ViewerVerifyTenSignatures", "BM_PdfsigTenSignaturesLessStart",
                  "the same against pdfsig's run on the signed file less its run on the unsigned "
                  "one: its start and the file's opening left out, as ours are up already (the "
                  "fair figure)");

}  // namespace

int main(int argc, char** argv) {
  const int rc = ::qem::bench::RunAndCompare(argc, argv);
  g_world.reset();
  return rc;
}
