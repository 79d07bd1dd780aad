// Fixture files for the content-type tests, made once per test program.
#include "core/cms/tests/cms_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "testing/pki/test_pki.h"

namespace qem::cms::test {

namespace {

// Makes one shell word. A quote inside closes the string, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

// One TLV at offset: header length and content length (definite lengths only).
struct Tlv {
  size_t header = 0;
  size_t length = 0;
};
// Assumes a tag of one byte. The sizes are relative to offset, so the next element starts at
// offset + header + length.
Tlv ReadTlv(const Bytes& b, size_t offset) {
  if (offset + 2 > b.size()) throw std::runtime_error("TLV cut off");
  Tlv t;
  const unsigned char first = b[offset + 1];
  if (first < 0x80) {
    t.header = 2;
    t.length = first;
  } else {
    // In the long form the low seven bits count the length bytes that follow: 30 82 01 0A gives n
    // = 2, header 4 and length 0x010A = 266.
    const size_t n = first & 0x7F;
    t.header = 2 + n;
    for (size_t i = 0; i < n; ++i) t.length = (t.length << 8) | b[offset + 2 + i];
  }
  return t;
}

void Append(Bytes& out, const Bytes& b, size_t from, size_t count) {
  out.insert(out.end(), b.begin() + static_cast<long>(from),
             b.begin() + static_cast<long>(from + count));
}

// Needs a shell with openssl, qpdf and zip, and the test PKI's files. A failing command throws out
// of here, so the commands after it do not run.
void MakeFixtures(const std::string& dir) {
  namespace fs = std::filesystem;
  // The commands below change into this directory or write to it, so it must exist first.
  fs::create_directories(dir);
  const std::string pki = qem::testing::PkiDir();
  const std::string cert = Quote(pki + "/erika.pem");
  const std::string data = Quote(pki + "/cms_data.txt");
  const std::string d = Quote(dir);
  // text.txt has to be made before the zip command, which packs it.
  Run("cd " + d + " && printf 'plain text, no signature\\n' > text.txt && : > empty.bin");
  Run("cd " + d + " && qpdf --empty doc.pdf");
  Run("cd " + d + " && zip -q -X archive.zip text.txt");
  Run("openssl cms -encrypt -binary -aes128 -in " + data + " -outform DER -out " +
      Quote(dir + "/enveloped.p7m") + " " + cert);
  Run("openssl cms -data_create -binary -in " + data + " -outform DER -out " +
      Quote(dir + "/data.p7"));
  Run("openssl cms -digest_create -binary -in " + data + " -outform DER -out " +
      Quote(dir + "/digested.p7"));
  // EncryptedData has no recipients to carry a key, so the key is given on the command line and no
  // certificate is needed.
  Run("openssl cms -EncryptedData_encrypt -binary -aes128 -secretkey "
      "000102030405060708090A0B0C0D0E0F -in " +
      data + " -outform DER -out " + Quote(dir + "/encrypted.p7"));

  // A little-endian TIFF of one white pixel: header, one IFD of eight entries, the pixel byte.
  const Bytes tiff = {'I',  'I',  42, 0, 8, 0, 0, 0, 8,   0, 0x00, 0x01,
                      3,    0,    1,  0, 0, 0, 1, 0, 0,   0,           // ImageWidth 1
                      0x01, 0x01, 3,  0, 1, 0, 0, 0, 1,   0, 0,    0,  // ImageLength 1
                      0x02, 0x01, 3,  0, 1, 0, 0, 0, 1,   0, 0,    0,  // BitsPerSample 1
                      0x03, 0x01, 3,  0, 1, 0, 0, 0, 1,   0, 0,    0,  // Compression none
                      0x06, 0x01, 3,  0, 1, 0, 0, 0, 0,   0, 0,    0,  // WhiteIsZero
                      0x11, 0x01, 4,  0, 1, 0, 0, 0, 110, 0, 0,    0,  // StripOffsets 110
                      0x16, 0x01, 3,  0, 1, 0, 0, 0, 1,   0, 0,    0,  // RowsPerStrip 1
                      0x17, 0x01, 4,  0, 1, 0, 0, 0, 1,   0, 0,    0,  // StripByteCounts 1
                      0,    0,    0,  0,                               // no next IFD
                      0x00};
  // The pixel byte stands behind the header (8), the entry count (2), eight entries of 12 bytes
  // (96) and the next-IFD offset (4): 8 + 2 + 96 + 4 = 110, the value in StripOffsets. Another
  // entry would move it by 12.
  WriteWholeFile(dir + "/image.tif", tiff);
}

}  // namespace

// The static is initialised on the first call, which makes the files. If that throws, it stays
// uninitialised and the next call tries again.
const std::string& FixtureDir() {
  static const std::string dir = [] {
    const std::string d = qem::testing::TempPath("cms");
    MakeFixtures(d);
    return d;
  }();
  return dir;
}

std::string Fixture(const std::string& name) { return FixtureDir() + "/" + name; }

// The command's output is discarded, so the exception text carries the command itself for
// repeating it by hand.
void Run(const std::string& command) {
  const int rc = std::system((command + " >/dev/null 2>&1").c_str());
  if (rc != 0) throw std::runtime_error("command failed: " + command);
}

// Walks the definite input with at and rewrites four wrappers only. Version, digest algorithms,
// certificates and signer infos are copied byte for byte, so the signature value and what it
// covers stay the same.
Bytes IndefiniteDetached(const Bytes& b) {
  // ContentInfo { OID, [0] { SignedData { version, digestAlgorithms, encap, rest... } } }
  const Tlv outer = ReadTlv(b, 0);
  size_t at = outer.header;
  const Tlv oid = ReadTlv(b, at);
  Bytes out = {0x30, 0x80};
  Append(out, b, at, oid.header + oid.length);
  at += oid.header + oid.length;
  // Only the header is stepped over, so that at lands on the SignedData inside.
  at += ReadTlv(b, at).header;  // [0]
  const Tlv signedData = ReadTlv(b, at);
  // Taken before at moves on; it bounds the copy of the remaining fields further down.
  const size_t end = at + signedData.header + signedData.length;
  at += signedData.header;
  out.insert(out.end(), {0xA0, 0x80, 0x30, 0x80});
  for (int i = 0; i < 2; ++i) {  // version, digestAlgorithms
    const Tlv t = ReadTlv(b, at);
    Append(out, b, at, t.header + t.length);
    at += t.header + t.length;
  }
  const Tlv encap = ReadTlv(b, at);  // 30 0B 06 09 ... 07 01
  // Tag and indefinite length replace the old header; the content follows unchanged and gets its
  // own end marker.
  out.insert(out.end(), {0x30, 0x80});
  Append(out, b, at + encap.header, encap.length);
  out.insert(out.end(), {0x00, 0x00});
  at += encap.header + encap.length;
  Append(out, b, at, end - at);  // certificates, signerInfos
  // Three end markers of two zero bytes, innermost first: SignedData, [0], ContentInfo.
  out.insert(out.end(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  return out;
}

// The second search starts one byte behind the hit, so an overlapping occurrence counts too. Equal
// lengths matter because the DER lengths around the pattern are not adjusted.
Bytes ReplaceOnce(Bytes bytes, const Bytes& from, const Bytes& to) {
  auto hit = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  if (hit == bytes.end() ||
      std::search(hit + 1, bytes.end(), from.begin(), from.end()) != bytes.end())
    throw std::runtime_error("pattern not found exactly once");
  std::copy(to.begin(), to.end(), hit);
  return bytes;
}

}  // namespace qem::cms::test
