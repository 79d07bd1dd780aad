// The S/MIME writer's data-to-sign pass and the reader's placeholder expansion with the digest
// of the signed entity, over one 100 MB attachment (no connector call), beside
// base64 -w76 | sha256sum on the same file, in one run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/compare_report.h"
#include "tender/signer/lib/mime/mime_reader.h"
#include "tender/signer/lib/mime/mime_writer.h"
#include "tender/signer/lib/util/base64_codec.h"

namespace {

namespace fs = std::filesystem;
// Measures writing and reading a signed mail whose attachment lies in a file, against a shell
// pipeline over that file. MimeData makes the attachment and a message that only names its path;
// BenchData() shares one instance among the three benchmarks. The writer and the reader both fetch
// the file's content through tenmark::readFileContent. Throughput is counted in attachment bytes
// on every side, so the rates can be compared directly.
constexpr std::size_t kAttachmentSize = 100u << 20;

// Owns the temporary folder. The constructor must write the attachment before a benchmark runs,
// since the message holds just its path, and the destructor removes the folder with its contents.
struct MimeData {
  MimeData() {
    std::string pattern = (fs::temp_directory_path() / "qembench-mime-XXXXXX").string();
    if (const char* made = mkdtemp(pattern.data())) root = made;
    attachment = root + "/attachment.bin";
    // The fixed seed gives the same attachment in every run.
    std::mt19937 random(7);
    std::string bytes(kAttachmentSize, '\0');
    // Fills four bytes per step; a size that isn't a multiple of four would leave zero bytes at
    // the end. 104,857,600 divides evenly into 26,214,400 steps.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      const unsigned r = random();
      bytes.replace(i, 4, reinterpret_cast<const char*>(&r), 4);
    }
    std::ofstream(attachment, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stored message's form: the attachment as one placeholder line.
    const std::string placeholder = "Placeholder:" + attachment;
    tenmark::Base64Codec codec;
    codec.encode(placeholder.data(), placeholder.size());
    // Two nested multiparts: the outer boundary encloses the mixed part and the signature part,
    // the inner one encloses the attachment. The empty strings matter, as a blank line ends each
    // header block.
    const std::string lines[] = {"MIME-Version: 1.0", "Content-Type: Multipart/signed;", "    micalg=SHA256;",
                                 "    boundary=\"NextPart_00_1244128\";", "    protocol=\"application/pkcs7-signature\"", "",
                                 "--NextPart_00_1244128", "Content-Type: Multipart/Mixed;", "    boundary=\"NextPart_00_1243720\";",
                                 "", "--NextPart_00_1243720", "Content-Type: application/octet-stream;", "    name=\"a.bin\"",
                                 "Content-Transfer-Encoding: base64", "", codec.text(), "", "--NextPart_00_1243720--", "",
                                 "--NextPart_00_1244128", "Content-Type: application/pkcs7-signature;",
                                 "    name=\"smime.p7s\"", "Content-Transfer-Encoding: base64", "", "U0lH", "", "",
                                 "--NextPart_00_1244128--"};
    // MIME lines end in CRLF, so it is added here and not in the table.
    for (const std::string& line : lines) message += line + "\r\n";
  }
  ~MimeData() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string root, attachment, message;
};

// Built on the first call and destroyed at program exit, so the folder outlasts all benchmarks.
// Calling this before the timing loop keeps the 100 MiB generation out of the results.
const MimeData& BenchData() {
  static const MimeData data;
  return data;
}

// Drops whatever it is handed, so no output is stored by the benchmark.
void discardMessage(void*, const char*, int) {}
const void* const kDiscardTable[] = {reinterpret_cast<const void*>(&discardMessage)};

void BM_MimeWriterDataToSign(benchmark::State& state) {
  const MimeData& data = BenchData();
  for (auto _ : state) {
    // A new writer per iteration, so no file added earlier carries over; its construction and
    // destruction are part of the time.
    tenmark::MimeWriter writer(data.root + "/", 0);
    writer.setOutput(nullptr, kDiscardTable);
    writer.setFileHook({&tenmark::readFileContent, nullptr});
    if (!writer.addFile(pelmo::ByteString("a.bin"), pelmo::ByteString(data.attachment.c_str()))) state.SkipWithError("addFile");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kAttachmentSize));
}
// Three fixed iterations, as a single pass already handles 100 MiB.
BENCHMARK(BM_MimeWriterDataToSign)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MimeReaderExpandAndHash(benchmark::State& state) {
  const MimeData& data = BenchData();
  for (auto _ : state) {
    tenmark::MimeReader reader(0, true, "", "", "");
    reader.setFileHook(nullptr, &tenmark::readFileContent);
    // The whole message goes in with one call; it is small, because the attachment is fetched
    // through the hook.
    reader.write(data.message.data(), data.message.size());
    // A SHA-256 digest has 32 bytes; another size means that no such digest was made.
    if (reader.digest().size() != 32) state.SkipWithError("no digest");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kAttachmentSize));
}
BENCHMARK(BM_MimeReaderExpandAndHash)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Base64Sha256sum(benchmark::State& state) {
  const MimeData& data = BenchData();
  const std::string command = "base64 -w76 '" + data.attachment + "' | sha256sum >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("base64 or sha256sum failed");
  // Counts the input, not the longer text in the pipe: 104,857,600 bytes become 139,810,136 Base64
  // characters plus 1,839,608 line ends.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kAttachmentSize));
}
BENCHMARK(BM_Base64Sha256sum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

QEM_BENCH_COMPARE("BM_MimeWriterDataToSign", "BM_Base64Sha256sum",
                  "100 MB attachment into the data-to-sign file, base64 -w76 | sha256sum");
QEM_BENCH_COMPARE("BM_MimeReaderExpandAndHash", "BM_Base64Sha256sum",
                  "100 MB attachment expanded and hashed (SHA-256), base64 -w76 | sha256sum");

}  // namespace

QEM_BENCH_MAIN()
