// Shared helpers of the crypto tests: certificates of the test PKI as handles, openssl runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/pelmo_c.h"

extern "C" CertHandle pelmoParseCert(PelmoBuffer_C buffer);

namespace tenmark::testsupport {

inline pelmo::ByteString toBytes(const std::string& s) { return pelmo::ByteString(s.data(), s.size()); }

// A parsed certificate of the test PKI, released when the holder goes.
struct OwnedCert {
  CertHandle h{nullptr, nullptr};
  explicit OwnedCert(std::string_view derName) {
    const std::string der = qem::testing::ReadPkiText(derName);
    h = pelmoParseCert({reinterpret_cast<const unsigned char*>(der.data()), static_cast<uint32_t>(der.size())});
    if (h.object) h.functions->addRef(h.object);  // a fresh handle has no reference yet
  }
  OwnedCert(const OwnedCert&) = delete;
  OwnedCert& operator=(const OwnedCert&) = delete;
  ~OwnedCert() {
    if (h.object) h.functions->release(h.object);
  }
  std::string part(int type) const {
    const PelmoBuffer_C b = h.functions->getBuffer(h.object, type);
    return std::string(reinterpret_cast<const char*>(b.data), b.length);
  }
};

// Runs the command and expects it to succeed.
inline void mustRun(const std::vector<std::string>& args) {
  const auto r = qem::testing::RunCommand(args);
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace tenmark::testsupport
