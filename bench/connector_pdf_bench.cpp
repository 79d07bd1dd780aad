// Job 0x2000's PDF format on a 100 MB PDF through the connector's PDF driver (open, load, sign
// in place with openssl cms -sign -binary as the data signer) beside `openssl cms -sign -binary`
// over the same file in the same run (the aim: at most 1.3x). Ours counts the signer's run (as
// pdf_sign_bench's second figure does); the driver's own part is the ratio less 1: one copy of
// the document (the prepared file, which the signer reads and which becomes the signed file)
// and the signed file's rename over the source, which frees the old one's blocks. Two figures:
// over a copy made just before each run (its blocks not yet given out; the figure this bench
// always printed) and over a document at rest (the copy synced first). Also the
// growth of the peak resident set of a child that runs the driver over a child that only
// starts. Only the driver's success counts; the copy of the unsigned file before each run is
// not timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_folder.h"
#include "connector/pdf/pdf_driver.h"
#include "testing/pki/test_pki.h"

namespace {

constexpr std::size_t kBenchPayloadBytes = 100u << 20;

std::filesystem::path DriverBenchFolder() {
  return qem::bench::InputFolder("qem-connector-pdf-bench");
}

// One page and a 100 MB stream object the page does not use, in a classic table.
std::string UnsignedPdf() {
  const auto path = DriverBenchFolder() / "unsigned.pdf";
  if (std::filesystem::exists(path)) return path.string();
  std::ofstream out(path, std::ios::binary);
  std::string head = "%PDF-1.4\n";
  std::size_t offsets[4];
  const char* bodies[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
  for (int i = 0; i < 3; ++i) {
    offsets[i] = head.size();
    head += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  offsets[3] = head.size();
  head += "4 0 obj\n<< /Length " + std::to_string(kBenchPayloadBytes) + " >>\nstream\n";
  out << head;
  std::string block(1 << 20, '\0');
  unsigned seed = 12345;
  for (char& c : block) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  for (std::size_t i = 0; i < kBenchPayloadBytes / block.size(); ++i)
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  std::string tail = "\nendstream\nendobj\n";
  const std::size_t xref = head.size() + kBenchPayloadBytes + tail.size();
  tail += "xref\n0 5\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    tail += entry;
  }
  out << tail << "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
  return path.string();
}

bool OpensslSign(const std::string& data, const std::string& signature) {
  const std::string command = "openssl cms -sign -binary -nosmimecap -in '" + data + "' -outform DER -out '" +
                              signature + "' -signer '" + qem::testing::PkiFile(qem::testing::kSignerCert) +
                              "' -inkey '" + qem::testing::PkiFile(qem::testing::kSignerKey) + "'";
  return std::system(command.c_str()) == 0;
}

bool DriverSign(const std::string& file) {
  PdfDriverSetDataSigner([](const std::string& data, const std::string& signature, const std::string&) {
    return OpensslSign(data, signature);
  });
  const bool signedFile = PdfDriverOpen(file.c_str()) && (PdfDriverSetSigner("", "Erika Mustermann"), true) &&
                          PdfDriverLoad() && PdfDriverSign(16);
  PdfDriverClose();
  return signedFile;
}

// The unsigned document to sign in place. At rest: synced to the disk first, as a document
// that lies there; replacing it then also frees its blocks, which a copy just made has not
// been given yet.
std::string FreshCopy(bool atRest = false) {
  const auto copy = DriverBenchFolder() / "doc.pdf";
  std::filesystem::copy_file(UnsignedPdf(), copy, std::filesystem::copy_options::overwrite_existing);
  if (atRest) {
    const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      (void)::fsync(fd);
      ::close(fd);
    }
  }
  return copy.string();
}

double SecondsSince(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class Work>
double PeakBytesOfChild(Work work) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) _exit(work());
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void SignFilePdfFormat(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string file = FreshCopy();
    state.ResumeTiming();
    if (!DriverSign(file)) state.SkipWithError("the driver failed");
  }
}
BENCHMARK(SignFilePdfFormat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const std::string input = UnsignedPdf();
  double ours = 1e9, atRest = 1e9, theirs = 1e9;
  // The runs over a copy just made first (as this bench always measured), then over a
  // document at rest: interleaved, one kind's write-back would land in the other's timing.
  for (const bool rest : {false, true}) {
    for (int i = 0; i < 3; ++i) {
      const std::string file = FreshCopy(rest);
      auto start = std::chrono::steady_clock::now();
      if (!DriverSign(file)) return 1;
      double& best = rest ? atRest : ours;
      best = std::min(best, SecondsSince(start));
      start = std::chrono::steady_clock::now();
      if (!OpensslSign(input, (DriverBenchFolder() / "whole.p7s").string())) return 1;
      theirs = std::min(theirs, SecondsSince(start));
    }
  }
  std::printf("file: %s, %.1f MB\n", input.c_str(), std::filesystem::file_size(input) / 1e6);
  std::printf("driver (open, load, sign in place; the signer's run counted): %.3f s\nopenssl cms -sign -binary: %.3f s\n",
              ours, theirs);
  std::printf("ratio: %.2fx (aim: at most 1.3x)\n", ours / theirs);
  std::printf("the same over a document at rest (synced before the run): %.3f s, ratio %.2fx\n", atRest,
              atRest / theirs);
  const double idle = PeakBytesOfChild([] { return 0; });
  const std::string measured = FreshCopy();
  const double run = PeakBytesOfChild([&] { return DriverSign(measured) ? 0 : 1; });
  std::printf("peak resident set growth of the driver: %.1f MB (flat: independent of the file's size)\n",
              (run - idle) / 1e6);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
