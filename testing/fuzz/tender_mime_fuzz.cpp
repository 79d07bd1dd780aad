// Fuzz target: the S/MIME reader without a connector: the message fed in uneven pieces, every
// part's body to a sink, the placeholders decoded as ordinary Base64, the digest and the
// verification road up to the connector call (a stand-in answers).
#include <cstddef>
#include <cstdint>
#include <string>

#include "tender/signer/lib/mime/mime_reader.h"
#include "testing/fuzz/fuzz_env.h"

namespace {

void countBytes(void* context, const char*, int length) { *static_cast<std::size_t*>(context) += static_cast<std::size_t>(length); }
const void* const kCountTable[] = {reinterpret_cast<const void*>(&countBytes)};

struct CountingHandler final : tenmark::MimePartHandler {
  std::size_t bytes = 0;
  PelmoOutput_C firstPart(const std::string&) override { return {&bytes, kCountTable}; }
  PelmoOutput_C namedPart(const std::string&, const std::string&, bool) override { return {&bytes, kCountTable}; }
  void placeholder(const std::string&) override {}
};

std::int32_t answerValid(std::int32_t, const char*, const char*, std::int32_t, std::int32_t, const char*, const char*,
                         const char*) {
  return 0x21000001;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CountingHandler handler;
  tenmark::MimeReader reader(0, true, "", "", "");
  reader.setPartHandler(&handler);
  reader.setVerifyFunction(&answerValid);
  const pelmo::MemoryRange range{data, static_cast<unsigned>(size)};
  pelmo::RefPtr<pelmo::SeekableInput> input(pelmo::SeekableInput::createMemoryInput(range));
  input->release();  // created with a count of 1
  std::int32_t code = 0;
  static_cast<void>(reader.verify(*input, code));
  static_cast<void>(reader.digestInfo());
  return 0;
}
