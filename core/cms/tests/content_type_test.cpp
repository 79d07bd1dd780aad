// The CMS content-type walk over files made by openssl, qpdf and zip, and over hand-cut DER.
#include "core/cms/content_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/der/a1_input_string.h"
#include "core/base/result_codes.h"
#include "core/cms/signature_file.h"
#include "core/cms/tests/cms_fixtures.h"
#include "core/der/a1_file_input.h"
#include "platform/os/file.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::cms::test::Bytes;
using qem::cms::test::Fixture;
using qem::testing::PkiFile;

// The four OIDs have the same 11 bytes except for the last one, so one can replace another without
// changing any enclosing DER length.
const Bytes kIdData = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
const Bytes kIdSignedData = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
const Bytes kIdEnvelopedData = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03};
const Bytes kIdSignedAndEnveloped = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                     0xF7, 0x0D, 0x01, 0x07, 0x04};

// Files made from the fixtures by re-encoding or patching one OID.
std::string Derived(const std::string& name) {
  using namespace qem::cms::test;
  // Fixture also makes the base files on first use, so enveloped.p7m exists before it is read on
  // the next line. The path comes back for any name, but a file is written for the three names
  // below only.
  const std::string path = Fixture(name);
  const Bytes enveloped = ReadWholeFileBytes(Fixture("enveloped.p7m"));
  // The detached file gets a new encoding, while the other two are the envelope with one OID
  // exchanged: the inner content type becomes signedData, or the outer type becomes
  // signedAndEnvelopedData. ReplaceOnce throws if the OID does not occur exactly once, so a
  // changed fixture is noticed here.
  if (name == "detached_indefinite.p7s")
    WriteWholeFile(path,
                   IndefiniteDetached(ReadWholeFileBytes(PkiFile(qem::testing::kCmsDetached))));
  else if (name == "enveloped_signature.p7m")  // what the envelope job writes around a signed file
    WriteWholeFile(path, ReplaceOnce(enveloped, kIdData, kIdSignedData));
  else if (name == "signed_and_enveloped.p7")
    WriteWholeFile(path, ReplaceOnce(enveloped, kIdEnvelopedData, kIdSignedAndEnveloped));
  return path;
}

// One file with the answer expected for it. A file that is no CMS content expects rc 0 together
// with kind 0, which is a regular answer and not an error.
struct ContentTypeCase {
  const char* name;
  std::string path;
  DWORD rc;
  LONG kind;
};

TEST(CmsContentType, FileKindTable) {
  // The whole table is built before the first check, and with it the fixture files. A missing tool
  // therefore ends the test with an exception before any row is looked at.
  const ContentTypeCase cases[] = {
      {"PDF", Fixture("doc.pdf"), 0, 0},
      {"ZIP", Fixture("archive.zip"), 0, 0},
      {"TIFF", Fixture("image.tif"), 0, 0},
      {"plain text", Fixture("text.txt"), 0, 0},
      {"empty file", Fixture("empty.bin"), 0, 0},
      {"PEM certificate", PkiFile(qem::testing::kSignerCert), 0, 0},
      {"PEM CRL", PkiFile(qem::testing::kCrlRevokedPem), 0, 0},
      {"DER certificate", PkiFile(qem::testing::kSignerCertDer), 0, 0},
      {"DER CRL", PkiFile(qem::testing::kCrlRevoked), 0, 0},
      {"time-stamp response (not a ContentInfo)", PkiFile(qem::testing::kTsReply), 0, 0},
      {"cms data", Fixture("data.p7"), QEM_S_OK, kCqemCmsData},
      {"cms attached", PkiFile(qem::testing::kCmsAttached), QEM_S_OK, kCqemCmsSignedData},
      {"cms attached, streamed", PkiFile(qem::testing::kCmsStreamed), QEM_S_OK, kCqemCmsSignedData},
      {"cms detached", PkiFile(qem::testing::kCmsDetached), QEM_S_OK, kCqemCmsDetachedSignature},
      {"cms detached, indefinite", Derived("detached_indefinite.p7s"), QEM_S_OK,
       kCqemCmsDetachedSignature},
      {"time-stamp token", PkiFile(qem::testing::kTsToken), QEM_S_OK, kCqemCmsTimeStampToken},
      {"cms enveloped", Fixture("enveloped.p7m"), QEM_S_OK, kCqemCmsEnvelopedData},
      {"envelope around a signature", Derived("enveloped_signature.p7m"), QEM_S_OK,
       kCqemCmsEnvelopedSignature},
      {"signedAndEnvelopedData", Derived("signed_and_enveloped.p7"), QEM_S_OK,
       kCqemCmsSignedAndEnveloped},
      {"cms digested", Fixture("digested.p7"), QEM_S_OK, kCqemCmsDigestedData},
      {"cms encrypted", Fixture("encrypted.p7"), QEM_S_OK, kCqemCmsEncryptedData},
  };
  for (const ContentTypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects -7, so a call that leaves kind unwritten fails the comparison.
    LONG kind = -7;
    EXPECT_EQ(CqemReadFileInfo(CqemString(c.path.c_str()), &kind), c.rc);
    EXPECT_EQ(kind, c.kind);

    // The same file goes through the stream interface too, and both ways must agree. kind is reset
    // first, since otherwise the value left by the first call could hide a missing write.
    CqemA1FileInput input(c.path.c_str());
    kind = -7;
    EXPECT_EQ(CqemDetectCmsType(input, &kind), c.rc);
    EXPECT_EQ(kind, c.kind);
  }
}

// Hand-cut DER: shapes openssl does not write.
TEST(CmsContentType, MalformedAndUnusualShapes) {
  struct Raw {
    const char* name;
    Bytes der;
    DWORD rc;
    LONG kind;
  };
  const Bytes signedOid = kIdSignedData;
  // Builds from the inside out, because each header needs the size of what it encloses. For inner
  // = 30 00 the SEQUENCE holds 5 + 2 = 7 bytes, [0] holds 9 and the ContentInfo holds 11 + 11 =
  // 22, which gives 24 bytes in all. Lengths are written as one byte, so every level must stay
  // below 128.
  auto signedData = [&](const Bytes& inner) {
    // ContentInfo { signedData, [0] { SEQUENCE { INTEGER 1, SET {}, inner } } }
    Bytes seq = {0x02, 0x01, 0x01, 0x31, 0x00};
    seq.insert(seq.end(), inner.begin(), inner.end());
    Bytes body = {0x30, static_cast<unsigned char>(seq.size())};
    body.insert(body.end(), seq.begin(), seq.end());
    Bytes explicit0 = {0xA0, static_cast<unsigned char>(body.size())};
    explicit0.insert(explicit0.end(), body.begin(), body.end());
    Bytes all(signedOid);
    all.insert(all.end(), explicit0.begin(), explicit0.end());
    Bytes out = {0x30, static_cast<unsigned char>(all.size())};
    out.insert(out.end(), all.begin(), all.end());
    return out;
  };
  // The signedData OID alone settles the family, and encapContentInfo only refines it. Without
  // [0], or with an element that is no SEQUENCE, the answer stays kCqemCmsSignedData; a SEQUENCE
  // that does not start with an OID gives kCqemCmsNoContentType. In the cut-off row the OID
  // announces 9 bytes and 3 are there, which gives 0.
  const Raw cases[] = {
      {"bare OID at top level", kIdEnvelopedData, QEM_S_OK, kCqemCmsEnvelopedData},
      {"content type 7.7 is no PKCS#7 type",
       {0x30, 0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x07},
       0,
       0},
      {"OID cut off", {0x30, 0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48}, 0, 0},
      {"signedData without [0]",
       {0x30, 0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02},
       QEM_S_OK,
       kCqemCmsSignedData},
      {"encapContentInfo begins with an OCTET STRING", signedData({0x30, 0x03, 0x04, 0x01, 0x00}),
       QEM_S_OK, kCqemCmsNoContentType},
      {"empty encapContentInfo", signedData({0x30, 0x00}), QEM_S_OK, kCqemCmsNoContentType},
      {"encapContentInfo of another tag", signedData({0x31, 0x00}), QEM_S_OK, kCqemCmsSignedData},
  };
  for (const Raw& c : cases) {
    SCOPED_TRACE(c.name);
    CqemA1InputString input(c.der.data(), static_cast<DWORD>(c.der.size()));
    LONG kind = -7;
    EXPECT_EQ(CqemDetectCmsType(input, &kind), c.rc);
    EXPECT_EQ(kind, c.kind);
  }
}

// Input that cannot be used at all is told apart from content that is not recognised: an error
// status comes back instead of 0, and kind keeps its -7 in the cases that check it.
TEST(CmsContentType, RefusesWhatItCannotRead) {
  LONG kind = -7;
  CqemA1FileInput missing(Fixture("no_such_file").c_str());
  EXPECT_EQ(CqemDetectCmsType(missing, &kind), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(kind, -7);
  // A readable signature, so that the null pointer is the one thing left to refuse.
  CqemA1FileInput present(PkiFile(qem::testing::kCmsDetached).c_str());
  EXPECT_EQ(CqemDetectCmsType(present, nullptr), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(CqemDetectCmsTypeOfHandle(INVALID_HANDLE_VALUE, &kind), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(kind, -7);
  // By path, a missing file is reported with the Win32 error for it, whereas the stream call above
  // answers QEM_E_INVALID_PARAMETER for the same name.
  EXPECT_EQ(CqemReadFileInfo(CqemString(Fixture("no_such_file").c_str()), &kind),
            CqemWin32Status(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CqemReadFileInfo(CqemString(Fixture("text.txt").c_str()), nullptr),
            QEM_E_INVALID_PARAMETER);
}

TEST(CmsContentType, HandleStaysTheCallers) {
  const std::string path = PkiFile(qem::testing::kTsToken);
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // Fatal, because the checks below would mean nothing without an open file.
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LONG kind = 0;
  EXPECT_EQ(CqemDetectCmsTypeOfHandle(file, &kind), QEM_S_OK);
  EXPECT_EQ(kind, kCqemCmsTimeStampToken);
  // Still open and usable: the walk read it from the start, so a second walk agrees.
  kind = 0;
  EXPECT_EQ(CqemDetectCmsTypeOfHandle(file, &kind), QEM_S_OK);
  EXPECT_EQ(kind, kCqemCmsTimeStampToken);
  // Succeeds only if neither walk has closed the handle.
  EXPECT_TRUE(CloseHandle(file));
}

}  // namespace

namespace {

// Damaged copies of real CMS files (seeded): every one gets an answer, nothing reads outside
// its buffers (the sanitizer build checks that).
TEST(CmsContentType, SurvivesDamagedFiles) {
  using qem::cms::test::ReadWholeFileBytes;
  // A detached signature, a streamed one and an envelope, so the damage meets different
  // structures; round % 3 gives each of them 200 of the 600 rounds.
  const Bytes sources[] = {ReadWholeFileBytes(PkiFile(qem::testing::kCmsDetached)),
                           ReadWholeFileBytes(PkiFile(qem::testing::kCmsStreamed)),
                           ReadWholeFileBytes(Fixture("enveloped.p7m"))};
  // A fixed seed makes the same damaged inputs on every run, so a failing round can be repeated.
  unsigned seed = 4711;
  // Advances the state, then returns its upper 24 bits through the comma operator. The low 8 bits
  // are dropped because they repeat with short periods in a generator that wraps at a power of
  // two. The overflow is well defined for unsigned.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
  for (int round = 0; round < 600; ++round) {
    Bytes damaged = sources[round % 3];
    // Keeps 200 to 599 bytes. The minimum with the present size stops resize from lengthening a
    // shorter file with zeros.
    damaged.resize(
        std::min<size_t>(damaged.size(), 200 + next() % 400));  // the walk stays near the start
    // The limit is drawn anew on every pass. It lies between 1 and 6, so at least one byte is
    // overwritten and at most six are. These draws belong to the seeded sequence, and changing the
    // loop changes all later inputs.
    for (int i = 0; i < 1 + static_cast<int>(next() % 6); ++i)
      damaged[next() % damaged.size()] = static_cast<unsigned char>(next());
    CqemA1InputString input(damaged.data(), static_cast<DWORD>(damaged.size()));
    LONG kind = -7;
    const DWORD rc = CqemDetectCmsType(input, &kind);
    // Damage may or may not leave a recognisable type, so either answer is accepted. An error
    // status is not, since the input itself can be read.
    EXPECT_TRUE(rc == 0 || rc == QEM_S_OK);
    // kind has to be written even when nothing was recognised.
    EXPECT_NE(kind, -7);
  }
}

}  // namespace
