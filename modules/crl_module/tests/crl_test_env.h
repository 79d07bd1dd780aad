// The CRL module tests' world: a private installation with a copy of qem4CRL0.so, its settings,
// a small CA made with the openssl command line, and calls into the bound module.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/module.h"
#include "core/validation/revocation_module.h"
#include "core/validation/chain_validation.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/variants.h"

namespace crltest {

namespace fs = std::filesystem;

using qem::testing::ReadWholeFile;
using qem::testing::WriteWholeFile;

// Runs openssl (or another tool) and fails the test with its output when it fails.
inline void Run(const std::vector<std::string>& args) {
  const auto r = qem::testing::RunCommand(args);
  ASSERT_EQ(r.exitCode, 0) << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": "
                           << r.output;
}

inline std::string Base64(const std::string& bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                       (unsigned char)bytes[i + 2];
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = (unsigned char)bytes[i] << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

// A CA made by openssl in its own folder: its certificate, leaves with a chosen CRL
// distribution point, and revocation lists with chosen dates and revoked serials.
class TestCa {
 public:
  TestCa(fs::path dir, std::string subject, const TestCa* sameNameAs = nullptr)
      : m_dir(std::move(dir)) {
    fs::create_directories(m_dir);
    WriteWholeFile(m_dir / "index.txt", "");
    WriteWholeFile(m_dir / "crlnumber", "01\n");
    WriteWholeFile(
        m_dir / "ca.cnf",
        "[ca]\ndefault_ca = ca_test\n[ca_test]\ndir = " + m_dir.string() +
            "\ndatabase = $dir/index.txt\ncrlnumber = $dir/crlnumber\n"
            "certificate = $dir/ca.pem\nprivate_key = $dir/ca.key\ndefault_md = sha256\n"
            "crl_extensions = crl_ext\n[crl_ext]\nauthorityKeyIdentifier = keyid:always\n");
    Run({"openssl",  "req",
         "-x509",    "-newkey",
         "rsa:2048", "-nodes",
         "-subj",    subject,
         "-days",    "3650",
         "-keyout",  (m_dir / "ca.key").string(),
         "-out",     (m_dir / "ca.pem").string(),
         "-addext",  "basicConstraints=critical,CA:TRUE",
         "-addext",  "keyUsage=critical,keyCertSign,cRLSign",
         "-addext",  "subjectKeyIdentifier=hash"});
    Run({"openssl", "x509", "-in", (m_dir / "ca.pem").string(), "-outform", "DER", "-out",
         (m_dir / "ca.der").string()});
    (void)sameNameAs;
  }

  const fs::path& dir() const { return m_dir; }
  std::string CertDer() const { return ReadWholeFile(m_dir / "ca.der"); }

  // A leaf with the distribution point URL (DER); an empty URL gives a leaf without one.
  std::string Leaf(const std::string& name, const std::string& serial,
                   const std::string& cdp) const {
    return Issue(name, serial,
                 "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,nonRepudiation\n" +
                     (cdp.empty() ? std::string() : "crlDistributionPoints=URI:" + cdp + "\n"));
  }

  // A certificate with the extension lines (an openssl extension file, sections allowed), in
  // DER; its key and PEM form lie beside it as <name>.key and <name>.pem.
  std::string Issue(const std::string& name, const std::string& serial,
                    const std::string& extensions) const {
    const fs::path ext = m_dir / (name + ".ext");
    WriteWholeFile(ext, extensions);
    Run({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name,
         "-keyout", (m_dir / (name + ".key")).string(), "-out",
         (m_dir / (name + ".csr")).string()});
    Run({"openssl", "x509", "-req", "-in", (m_dir / (name + ".csr")).string(), "-CA",
         (m_dir / "ca.pem").string(), "-CAkey", (m_dir / "ca.key").string(), "-set_serial", serial,
         "-days", "365", "-extfile", ext.string(), "-out", (m_dir / (name + ".pem")).string()});
    Run({"openssl", "x509", "-in", (m_dir / (name + ".pem")).string(), "-outform", "DER", "-out",
         (m_dir / (name + ".der")).string()});
    return ReadWholeFile(m_dir / (name + ".der"));
  }

  // A revocation list (DER) with lastUpdate `when` (UTCTime text) revoking the serials (hex),
  // each at its own time.
  std::string Crl(const std::string& when,
                  const std::vector<std::pair<std::string, std::string>>& revoked,
                  const std::string& name = "list") const {
    std::string index;
    for (const auto& [serial, at] : revoked)
      index += "R\t400101000000Z\t" + at + ",keyCompromise\t" + serial + "\tunknown\t/CN=Revoked " +
               serial + "\n";
    WriteWholeFile(m_dir / "index.txt", index);
    const fs::path pem = m_dir / (name + ".pem");
    Run({"openssl", "ca", "-batch", "-config", (m_dir / "ca.cnf").string(), "-gencrl",
         "-crl_lastupdate", when, "-crl_nextupdate", "400101000000Z", "-out", pem.string()});
    Run({"openssl", "crl", "-in", pem.string(), "-outform", "DER", "-out",
         (m_dir / (name + ".crl")).string()});
    return ReadWholeFile(m_dir / (name + ".crl"));
  }

 private:
  fs::path m_dir;
};

// VARIANT helpers for calls into the module.
using qem::testing::I4;

inline VARIANT I8(LONGLONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I8;
  x.llVal = v;
  return x;
}

inline VARIANT Text(const std::string& text) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  const std::u16string wide = platform::Utf8ToUtf16(text);
  x.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return x;
}

// The bytes as a VT_ARRAY | VT_UI1 value (VariantClear frees it).
inline VARIANT ByteArray(const std::string& bytes) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_ARRAY | VT_UI1;
  x.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  if (x.parray && SafeArrayAccessData(x.parray, &data) == S_OK) {
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(x.parray);
  }
  return x;
}

inline std::string TextOf(const VARIANT& v) {
  if (v.vt != VT_BSTR || !v.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)));
}

// A private installation: a copy of the staged module, Data/qemSOL.ini, qemOptions.reg in file
// mode with the CRL folder (48), the certificate folder (52) and the request folder base (62).
class Installation {
 public:
  explicit Installation(const std::string& name, const std::string& solIni = "",
                        const std::string& extraOptions = "") {
    m_root = qem::testing::TestTempDir() / ("crl_" + name);
    fs::remove_all(m_root);
    fs::create_directories(m_root / "inst/Data");
    fs::copy_file(fs::path(std::getenv("QEM_STAGE_DIR")) / "qem4CRL0.so",
                  m_root / "inst/qem4CRL0.so");
    WriteWholeFile(m_root / "inst/Data/qemSOL.ini", solIni);
    std::string reg = "Windows Registry Editor Version 5.00\n\n";
    const auto text = [&](const char* id, const fs::path& value) {
      reg += std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\") + id +
             "]\n\"Type\"=dword:00000008\n\"Value\"=\"" + value.string() + "/\"\n\n";
    };
    text("0x00000030", crlFolder());
    text("0x00000034", certFolder());
    text("0x0000003E", m_root / "requests");
    reg += extraOptions;
    reg +=
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x80000000]\n\"Value\"=dword:"
        "00000001\n\n";
    WriteWholeFile(m_root / "inst/qemOptions.reg", reg);
  }
  ~Installation() {
    if (module.m_bLoaded) module.Unload();
  }

  fs::path crlFolder() const { return m_root / "crls"; }
  fs::path certFolder() const { return m_root / "cers"; }
  fs::path solIni() const { return m_root / "inst/Data/qemSOL.ini"; }
  fs::path root() const { return m_root; }

  void Bind() {
    ASSERT_EQ(module.Load((m_root / "inst/qem4CRL0.so").string().c_str()), 0x21000001u);
  }

  struct Result {
    LONG doJob = 0;
    std::string crlFile;
    LONG crlStatus = 0;
    std::string ocsp;
    LONG ocspStatus = 0;
    std::string responder;  // 0x80000080: the responder the OCSP request went to
    LONG responderStatus = 0;
    LONG responderDid = 0;  // 0x80000112: what it did, when its answer was not taken
    LONG responderDidStatus = 0;
  };

  // One lookup: certificate and issuer as Base64 text (the issuer as DER bytes on request),
  // check flags, then the two answers.
  Result Lookup(const std::string& cert, const std::string& issuer, LONGLONG flags,
                bool issuerAsBytes = false) {
    Result r;
    LONG job = 0, status = 0;
    EXPECT_EQ(module.SetJob(I4(0), 0, &job, &status), 0x21000001u);
    VARIANT v = Text(Base64(cert));
    module.SetData(job, I4(0x80000010), v, 0, &status);
    VariantClear(&v);
    if (!issuer.empty()) {
      v = issuerAsBytes ? ByteArray(issuer) : Text(Base64(issuer));
      module.SetData(job, I4(0x80000040), v, 0, &status);
      VariantClear(&v);
    }
    module.SetData(job, I4(1), I8(flags), 0, &status);
    VARIANT empty;
    VariantInit(&empty);
    module.DoJob(job, empty, 0, &r.doJob);
    VARIANT out;
    VariantInit(&out);
    module.GetData(job, I4(0x80001030), 0, &out, &r.crlStatus);
    r.crlFile = TextOf(out);
    VariantClear(&out);
    module.GetData(job, I4(0x80000110), 0, &out, &r.ocspStatus);
    r.ocsp = TextOf(out);
    VariantClear(&out);
    module.GetData(job, I4(static_cast<LONG>(0x80000080)), 0, &out, &r.responderStatus);
    r.responder = TextOf(out);
    VariantClear(&out);
    module.GetData(job, I4(static_cast<LONG>(0x80000112)), 0, &out, &r.responderDidStatus);
    if (out.vt == VT_I4) r.responderDid = out.lVal;
    VariantClear(&out);
    module.CloseJob(job, 0, &status);
    return r;
  }

  // The certificate checked by the core's chain validation now as a signer (role path 1), its
  // revocation asked of this installation's module (bound as the core's revocation-list module
  // for the call); the CA is the candidate and the trust anchor. The certificate's status code
  // (QEM_E_VERIFY_CERTIFICATE_FAILED, QEM_W_VERIFY_NOT_ESTABLISHED, ...), its detail word in detail.
  DWORD VerifyThroughCore(const std::string& cert, const std::string& ca, DWORD* detail = nullptr) {
    CqemRevocationModule& revocation = CqemRevocationModule::Instance();
    EXPECT_EQ(revocation.Load((m_root / "inst/qem4CRL0.so").string().c_str()), QEM_S_OK);
    const auto decoded = [](const std::string& der) {
      auto c = std::make_unique<CqemCertificate>();
      EXPECT_EQ(c->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
      EXPECT_EQ(c->Decode(), 1u);
      return c;
    };
    CqemCertList candidates, anchors;
    candidates.Add(decoded(ca));
    auto anchor = decoded(ca);
    anchor->m_bTrustLevel = 6;
    anchors.Add(std::move(anchor));
    auto checked = decoded(cert);
    CqemTime now;
    (void)qem::validation::VerifyCertificate(*checked, &now, &candidates, &anchors, 0, nullptr, 1);
    if (detail) *detail = checked->m_dwDetailFlags;
    (void)revocation.Unload();
    return checked->GetStatusCode();
  }

  CqemModule module;

 private:
  fs::path m_root;
};

}  // namespace crltest
