// Fuzz target: the signing application's PKCS#12 reader and soft key (with and without the
// password the seeds were made with), then the same bytes as a RecipientInfo and as the
// recipient list of a package.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tender/signer/crypto/p12_file.h"
#include "tender/signer/crypto/recipient_lookup.h"
#include "tender/signer/crypto/soft_key.h"
#include "tender/signer/lib/certdlg/recipient_selection.h"
#include "testing/fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pelmo::ByteString bytes(data, size);
  for (const char* password : {"482913", ""}) {
    tenmark::SoftKey key;
    int code = 0;
    if (key.read(bytes, password, &code)) {
      const unsigned char digest[35] = {0x30, 0x21};
      key.applySignKey({nullptr, nullptr}, digest, sizeof digest);
    }
    tenmark::P12File file;
    if (file.parse(bytes)) {
      std::vector<pelmo::ByteString> certificates;
      try {
        file.certificates(password, certificates);
      } catch (const std::exception&) {
        // the reader's exceptions reach the soft key, which turns them into code 4
      }
    }
  }
  CertHandle found{nullptr, nullptr};
  tenmark::findRecipientCertificate({nullptr, nullptr}, found, data, static_cast<unsigned>(size));
  tenmark::matchRecipientInfo({nullptr, nullptr}, {nullptr, nullptr}, {data, static_cast<unsigned>(size)});
  tenmark::RecipientSelection list;
  list.load(bytes);
  pelmo::ByteString saved;
  list.save(saved);
  return 0;
}
