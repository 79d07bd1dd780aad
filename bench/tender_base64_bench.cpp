// The signing application's Base64 codec on 100 MB (encode, then decode), beside coreutils'
// base64 and base64 -d on the same file in the same run (the peer); target at most 1.2x.
#include "tender/signer/lib/util/base64_codec.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/compare_report.h"

namespace {

// Times an in-process encode and decode against a shell command doing the same through an
// intermediate file. Input() builds the bytes once and InputFile() writes those same bytes to
// disk, so the two sides work on identical data. Each benchmark fetches its input before its loop,
// which keeps that preparation out of the timing.
constexpr std::size_t kBytes = 100u * 1000 * 1000;

const std::vector<char>& Input() {
  static const std::vector<char> bytes = [] {
    std::vector<char> b(kBytes);
    // The index is 64 bits wide, so the product isn't cut at 32 bits; the cast keeps bits 24 to
    // 31. i = 1 gives 0x9E, i = 2 gives 0x3C.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 2654435761u >> 24);
    return b;
  }();
  return bytes;
}

// The input as a file in a private folder, for the peer.
const std::string& InputFile() {
  static const std::string path = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tender-base64-XXXXXX").string();
    // mkdtemp fills in the X characters inside pattern itself, so pattern must be writable and
    // outlive folder.
    const char* folder = mkdtemp(pattern.data());
    const std::string file = std::string(folder ? folder : "/tmp") + "/input.bin";
    std::ofstream(file, std::ios::binary)
        .write(Input().data(), static_cast<std::streamsize>(Input().size()));
    return file;
  }();
  return path;
}

void BM_Base64Codec(benchmark::State& state) {
  const std::vector<char>& bytes = Input();
  tenmark::Base64Codec encoder, decoder;
  for (auto _ : state) {
    encoder.encode(bytes.data(), bytes.size());
    decoder.decode(encoder.text(), encoder.textLength());
    benchmark::DoNotOptimize(decoder.data());
  }
  // Checked once after the loop: the last decode's length, not its content.
  if (decoder.dataLength() != bytes.size()) state.SkipWithError("the round trip lost bytes");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBytes));
}
BENCHMARK(BM_Base64Codec)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_CoreutilsBase64(benchmark::State& state) {
  const std::string file = InputFile();
  const std::string text = file + ".b64";
  const std::string command =
      "base64 '" + file + "' > '" + text + "' && base64 -d '" + text + "' > /dev/null";
  // && passes on a failure of either step as a nonzero status.
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("base64 failed");
  std::filesystem::remove(text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBytes));
}
// The work happens in child processes, so wall time is what counts.
BENCHMARK(BM_CoreutilsBase64)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

QEM_BENCH_COMPARE("BM_Base64Codec", "BM_CoreutilsBase64", "at most 1.2x");

}  // namespace

QEM_BENCH_MAIN()
