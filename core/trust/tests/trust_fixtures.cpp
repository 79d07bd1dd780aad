// Trust lists and signed containers for the tests, made by the openssl command line.
#include "core/trust/tests/trust_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "testing/pki/test_pki.h"
#include "testing/command.h"

namespace trust_test {

namespace {

// Makes trust lists, digests, keys and signed containers by writing the input to scratch files,
// running openssl through Run and reading the output file back. A list is built by MakeTrustList
// and signed by SignContent, with ContentOf taking off the outer header in between when the PKCS#7
// form is wanted. Scratch names are fixed and reused, so calls must not overlap, and each function
// reads its result before it returns. A failing command becomes a std::runtime_error naming the
// first two arguments, so Run needs at least two.
std::string Run(const std::vector<std::string>& args) {
  const qem::testing::CommandResult result = qem::testing::RunCommand(args);
  if (result.exitCode != 0)
    throw std::runtime_error(args[0] + " " + args[1] + ": " + result.output);
  return result.output;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a signed byte from 0x80 up would give a negative index; 0xA5 becomes "A5".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Unlike TestDir this keeps what the folder holds, so files of earlier calls stay until they are
// overwritten.
fs::path Scratch(const std::string& name) {
  const fs::path dir = qem::testing::TestTempDir() / "trust_scratch";
  fs::create_directories(dir);
  return dir / name;
}

}  // namespace

fs::path TestDir(const std::string& name) {
  const fs::path dir = qem::testing::TestTempDir() / name;
  // A second call with the same name wipes what the first one's user put there.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string Pki(std::string_view name) { return ReadWholeFile(qem::testing::PkiFile(name)); }

CqemString ToCqem(const std::string& bytes) {
  CqemString s;
  (void)s.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size()));
  return s;
}

std::string ToStd(const CqemString& text) {
  // The length is passed along, so DER data with zero bytes isn't cut short.
  return text.GetLength() ? std::string(text.GetText(), text.GetLength()) : std::string();
}

std::string OidElement(const std::string& dotted) {
  const fs::path out = Scratch("oid.der");
  // The output is the whole element with tag and length: "1.2.3" gives 06 02 2A 03.
  Run({"openssl", "asn1parse", "-genstr", "OID:" + dotted, "-noout", "-out", out.string()});
  return ReadWholeFile(out);
}

std::string Digest(const std::string& name, const std::string& bytes) {
  const fs::path in = Scratch("digest.in");
  const fs::path out = Scratch("digest.out");
  WriteWholeFile(in, bytes);
  Run({"openssl", "dgst", "-" + name, "-binary", "-out", out.string(), in.string()});
  return ReadWholeFile(out);
}

std::string PublicKeyOf(std::string_view certificate) {
  const fs::path pem = Scratch("key.pem");
  const fs::path der = Scratch("key.der");
  Run({"openssl", "x509", "-in", qem::testing::PkiFile(certificate), "-pubkey", "-noout", "-out",
       pem.string()});
  // x509 writes the public key as PEM only, so a second command turns it into DER.
  Run({"openssl", "pkey", "-pubin", "-in", pem.string(), "-outform", "DER", "-out", der.string()});
  return ReadWholeFile(der);
}

std::string MakeTrustList(const TrustList& list) {
  // The text is an openssl configuration: a SEQUENCE takes its elements from the section it names,
  // in the order of the lines, so line order is field order. The names on the left are only
  // labels.
  std::string conf = "asn1=SEQUENCE:ctl\n[ctl]\n";
  if (list.version) conf += "version=INTEGER:1\n";
  conf += "usage=SEQUENCE:usage\n";
  conf += "identifier=FORMAT:HEX,OCTETSTRING:0102\n";
  if (list.thisUpdate) conf += "thisUpdate=UTCTIME:260101000000Z\n";
  if (!list.algorithm.empty()) conf += "algorithm=SEQUENCE:algorithm\n";
  // This line also opens [usage], so fields of the list itself must be added before it.
  conf += "subjects=SEQUENCE:subjects\n[usage]\n";
  for (size_t i = 0; i < list.usages.size(); ++i)
    conf += "u" + std::to_string(i) + "=OID:" + list.usages[i] + "\n";
  if (!list.algorithm.empty())
    conf += "[algorithm]\noid=OID:" + list.algorithm + "\nparameters=NULL\n";
  conf += "[subjects]\n";
  // The labels are numbered because a repeated name in a section would replace the earlier one.
  // Two subjects give s0 and s1, each pointing to a section of its own.
  for (size_t i = 0; i < list.subjects.size(); ++i)
    conf += "s" + std::to_string(i) + "=SEQUENCE:s" + std::to_string(i) + "\n";
  for (size_t i = 0; i < list.subjects.size(); ++i) {
    // The digest is binary and goes into a text file, hence the hex form.
    conf +=
        "[s" + std::to_string(i) + "]\nid=FORMAT:HEX,OCTETSTRING:" + Hex(list.subjects[i]) + "\n";
    conf += "attributes=SET:attributes\n";
  }
  // All subjects share this one attribute section, which holds an OID and no value.
  conf +=
      "[attributes]\nattribute=SEQUENCE:attribute\n[attribute]\noid=OID:1.3.6.1.4.1.311.10.11.20\n";
  const fs::path in = Scratch("ctl.cnf");
  const fs::path out = Scratch("ctl.der");
  WriteWholeFile(in, conf);
  Run({"openssl", "asn1parse", "-genconf", in.string(), "-noout", "-out", out.string()});
  return ReadWholeFile(out);
}

std::string ContentOf(const std::string& der) {
  if (der.size() < 2) throw std::runtime_error("no DER element");
  const unsigned char first = static_cast<unsigned char>(der[1]);
  // From 0x80 up the low seven bits count the length bytes that follow: 30 82 01 00 has a header
  // of 2 + 2 = 4 bytes, while 30 05 has 2. The tag is taken to be a single byte.
  const size_t header = first < 0x80 ? 2 : 2 + (first & 0x7F);
  return der.substr(header);
}

std::string SignContent(const std::string& content, const std::string& eContentType,
                        std::string_view signerCert, std::string_view signerKey,
                        const std::vector<std::string_view>& extraCerts, bool asSequence) {
  const fs::path in = Scratch("content.bin");
  const fs::path certs = Scratch("certs.pem");
  const fs::path out = Scratch("signed.der");
  WriteWholeFile(in, content);
  std::string bundle;
  for (std::string_view cert : extraCerts) bundle += ReadWholeFile(qem::testing::PkiFile(cert));
  WriteWholeFile(certs, bundle);
  // -nodetach puts the content inside the container and -binary keeps its line ends unconverted;
  // the byte search further down needs both.
  std::vector<std::string> args = {"openssl",
                                   "cms",
                                   "-sign",
                                   "-binary",
                                   "-nodetach",
                                   "-outform",
                                   "DER",
                                   "-md",
                                   "sha256",
                                   "-in",
                                   in.string(),
                                   "-out",
                                   out.string(),
                                   "-signer",
                                   qem::testing::PkiFile(signerCert),
                                   "-inkey",
                                   qem::testing::PkiFile(signerKey)};
  if (!eContentType.empty()) {
    args.push_back("-econtent_type");
    args.push_back(eContentType);
  }
  // Without extra certificates the option is left out, as openssl would find nothing to load in
  // the empty file.
  if (!bundle.empty()) {
    args.push_back("-certfile");
    args.push_back(certs.string());
  }
  Run(args);
  std::string signedData = ReadWholeFile(out);
  if (asSequence) {
    // The eContent OCTET STRING is the element whose content is the content: its header sits
    // right before the first copy of the content in the file.
    const size_t at = signedData.find(content);
    if (at == std::string::npos) throw std::runtime_error("content not found in the SignedData");
    const size_t length = content.size();
    // Tag plus DER length: 100 bytes need 2, 200 need 3 (04 81 C8) and 300 need 4 (04 82 01 2C).
    const size_t header = length < 0x80 ? 2 : length < 0x100 ? 3 : length < 0x10000 ? 4 : 5;
    // The position is tested first so that the subtraction can't wrap. Empty content is found at 0
    // and therefore ends here too.
    if (at < header || static_cast<unsigned char>(signedData[at - header]) != 0x04)
      throw std::runtime_error("no OCTET STRING around the content");
    // Only the tag changes, from OCTET STRING to SEQUENCE, so the enclosing lengths stay right.
    // The signature still holds because the CMS digest covers the content bytes without their tag
    // and length.
    signedData[at - header] = 0x30;
  }
  return signedData;
}

}  // namespace trust_test
