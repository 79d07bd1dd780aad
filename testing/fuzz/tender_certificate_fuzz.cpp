// Fuzz target: the tendering library's schema reader through its users: a certificate (DER,
// PEM, base64) and every accessor, an attribute certificate, a bare Name, and the generic
// reader building a node tree that is written back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tender/libs/asn/asn_build.h"
#include "tender/libs/asn/asn_tree.h"
#include "tender/libs/cs/attr_cert.h"
#include "tender/libs/cs/cert_parser.h"
#include "tender/libs/cs/main_cert.h"
#include "testing/fuzz/fuzz_env.h"

namespace {

void discard(void*, const char*, int) {}
const void* const kDiscard[4] = {reinterpret_cast<const void*>(&discard), nullptr, nullptr, nullptr};
void ignoreText(void*, const unsigned char*, int, int) {}

// Every element reported to the tree; an unmatched constructed element is walked without schema.
class Everything final : public pelmo::ASNBuild::Visitor {
 public:
  void visit(const pelmo::ASNItem& item, const pelmo::ASNBuild::Descriptor&) override {
    pelmo::ByteString value;
    item.readValue(value);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelmo;
  const PelmoOutput_C sink{nullptr, kDiscard};
  if (RefPtr<MainCert> cert = createMainCert(data, data + size)) {
    for (int type = 0; type <= 20; ++type) {
      cert->getBuffer(type);
      cert->encodedString(type);
    }
    for (int type = 1; type <= 4; ++type) cert->fillNameArray(type, ignoreText, nullptr, ignoreText, nullptr);
    cert->getPublicKey(sink, sink);
    const unsigned sha256[] = {2, 16, 840, 1, 101, 3, 4, 2, 1};
    const PelmoBuffer_C signature = cert->getBuffer(16);
    cert->verifyData({sha256, 9}, data, static_cast<unsigned>(size), 1, signature.data, signature.length);
  }
  createAttrCert(data, data + size);
  NameArray names;
  CertParser::parseName(names, data, size);

  MemoryInput input(ByteString(data, size));
  ASNTree tree;
  if (ASNBuild::readDocument(input, nullptr, &tree, {0, true})) ASNBuild::putData(tree, sink);
  Everything everything;
  ASNBuild::readDocument(input, nullptr, &everything, {0, true});
  return 0;
}
