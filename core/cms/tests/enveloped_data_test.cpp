// CqemEnvelopedData and its records against documents made by `openssl cms -encrypt`: read,
// written back byte for byte, and decrypted by openssl again.
#include "core/cms/enveloped_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/der/a1_input_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/recipient_info.h"
#include "core/cms/signed_and_enveloped_data.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/cms/tests/cms_write_fixtures.h"
#include "core/der/a1_cursor.h"
#include "core/der/der_file.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace qem::cms::test;
using qem::testing::PkiFile;

// Runs openssl to make encrypted documents, loads them, compares the parsed fields with the
// certificates used, and writes them again through both the file writer and the in-memory encoder.
// Hand-built recipient records cover shapes that are awkward to get from openssl, and the later
// tests join an encrypted document with a signature into a signed-and-enveloped one. The tests
// share one temporary directory, so a file name used twice is overwritten and a path is good only
// until the next call that writes it. Helpers that return a value check with EXPECT, because a
// fatal gtest assertion compiles only in functions returning void.
const std::string& Dir() {
  static const std::string dir = TempDir("enveloped");
  return dir;
}

// Encrypts the seven bytes "Geheim\n" for each recipient and returns the path of the DER output.
// The name is relative to the shared directory; a second call with the same name replaces the
// earlier document, as the loop over the cases does with enc.p7m.
std::string Encrypt(const std::string& name, const std::vector<std::string>& recipients) {
  const std::string data = Dir() + "/plain.txt";
  WriteWholeFile(data, Bytes{'G', 'e', 'h', 'e', 'i', 'm', '\n'});
  const std::string out = Dir() + "/" + name;
  std::vector<std::string> args = {"openssl", "cms",      "-encrypt", "-aes256", "-binary", "-in",
                                   data,      "-outform", "DER",      "-out",    out};
  for (const auto& r : recipients) {
    args.push_back("-recip");
    args.push_back(PkiFile(r));
  }
  RunOk(args);
  return out;
}

// Gives the encoded issuer and serial taken from the certificate itself, so that a record's m_rid
// is compared with a value that did not pass through the envelope reader. Decode has to run before
// GetIssuerAndSerial, as it fills the fields from m_der.
Bytes IssuerAndSerial(std::string_view certDer) {
  CqemCertificate cert;
  const Bytes der = qem::testing::ReadPkiFile(certDer);
  EXPECT_EQ(cert.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
  EXPECT_EQ(cert.Decode(), 1u);
  CqemString out;
  EXPECT_EQ(cert.GetIssuerAndSerial(out), 1);
  return Of(out);
}

Bytes WriteToFile(const CqemEnvelopedData& data, const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.WriteDer(h, 0), QEM_S_OK);
  // The handle is closed before the file is read back, so the bytes compared are those of the
  // finished file.
  CloseHandle(h);
  return ReadWholeFileBytes(path);
}

TEST(EnvelopedData, OpensslDocumentsReadAndWriteBackByteForByte) {
  struct Case {
    const char* name;
    std::vector<std::string> recipients;
    // The DER images of the same certificates, listed in the order in which their records stand in
    // the file; record i is compared with entry i, so a new case must keep that order.
    std::vector<std::string_view> certs;
  };
  const Case cases[] = {
      {"one recipient", {std::string(qem::testing::kSignerCert)}, {qem::testing::kSignerCertDer}},
      {"two recipients",
       {std::string(qem::testing::kSignerCert), std::string(qem::testing::kRevokedSignerCert)},
       {qem::testing::kSignerCertDer, qem::testing::kRevokedSignerCertDer}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Encrypt("enc.p7m", c.recipients);
    CqemEnvelopedData data;
    ASSERT_EQ(data.LoadFile(path.c_str()), 1u);
    EXPECT_EQ(data.m_version.m_dwValue, 0u);
    ASSERT_EQ(data.m_recipientInfos.GetCount(), c.certs.size());
    for (DWORD i = 0; i < c.certs.size(); ++i) {
      const CqemRecipientInfo* r = data.m_recipientInfos.GetRecipient(i);
      EXPECT_EQ(Of(r->m_rid), IssuerAndSerial(c.certs[i]));
      // The record keeps only the content of the algorithm's SEQUENCE, here 13 bytes without the
      // 30 0D in front. The writer has to put that header back, which the byte comparison further
      // down would notice.
      EXPECT_EQ(Of(r->m_keyEncryptionAlgorithm),
                FromHex("06092a864886f70d0101010500"));  // rsaEncryption, NULL
      EXPECT_GE(r->m_lKeyEncryptionAlgorithmId, 0);
      // RSA encryption yields as many bytes as the modulus has, so 256 corresponds to a 2048-bit
      // key. Test certificates with another key size would need another number here.
      EXPECT_EQ(r->m_encryptedKey.GetLength(), 256u);
    }
    const CqemEncryptedContentInfo& content = data.m_encryptedContentInfo;
    EXPECT_EQ(Of(content.m_contentTypeDer), FromHex("06092a864886f70d010701"));
    EXPECT_EQ(Of(content.m_algorithmOid), FromHex("060960864801650304012a"));  // aes256-CBC
    EXPECT_EQ(content.m_bParameterForm, CqemEncryptedContentInfo::kIvParameters);
    EXPECT_EQ(content.m_iv.GetLength(), 16u);
    EXPECT_EQ(content.m_bContentPresent, 1);
    // CBC padding fills the 7 bytes of plain text up to one AES block of 16.
    EXPECT_EQ(content.m_encryptedContent.GetLength(), 16u);

    const Bytes original = ReadWholeFileBytes(path);
    const std::string written = Dir() + "/written.p7m";
    // The two writers are checked separately against the same original: WriteDer goes to a file
    // handle, EncodeDer to a string. A change to one of them can fail here while the other still
    // passes.
    EXPECT_EQ(WriteToFile(data, written), original);
    CqemString encoded;
    ASSERT_EQ(data.EncodeDer(encoded, 0), 1u);
    EXPECT_EQ(Of(encoded), original);

    const std::string decrypted = Dir() + "/decrypted.txt";
    // openssl decrypts the rewritten file, not its own. The signer certificate is a recipient in
    // both cases, so its key opens either document.
    RunOk({"openssl", "cms", "-decrypt", "-inform", "DER", "-in", written, "-recip",
           PkiFile(qem::testing::kSignerCert), "-inkey", PkiFile(qem::testing::kSignerKey), "-out",
           decrypted});
    EXPECT_EQ(ReadWholeFileBytes(decrypted), (Bytes{'G', 'e', 'h', 'e', 'i', 'm', '\n'}));

    // Flags above 1 write the content as an OCTET STRING, which reads back the same.
    CqemString octet;
    ASSERT_EQ(data.EncodeDer(octet, 2), 1u);
    // Equal length with different bytes is expected: the OCTET STRING tag takes one byte, just
    // like the tag it replaces, and the content stays the same.
    ASSERT_EQ(octet.GetLength(), original.size());
    EXPECT_NE(Of(octet), original);
    const std::string octetPath = Dir() + "/octet.p7m";
    // LoadFile takes a path, so the encoded string has to go through a file before it can be read
    // again.
    WriteWholeFile(octetPath, Of(octet));
    CqemEnvelopedData again;
    ASSERT_EQ(again.LoadFile(octetPath.c_str()), 1u);
    EXPECT_EQ(Of(again.m_encryptedContentInfo.m_encryptedContent), Of(content.m_encryptedContent));
  }
}

// DER orders a SET OF by its encodings: records held in another order (as the recipients were
// chosen) are written as openssl writes them, in both writers.
TEST(EnvelopedData, RecordsAreWrittenInTheOrderOfDerWhateverTheListsOrder) {
  const std::string path = Encrypt(
      "two.p7m", {std::string(qem::testing::kSignerCert), std::string(qem::testing::kRevokedSignerCert)});
  const Bytes original = ReadWholeFileBytes(path);
  CqemEnvelopedData data;
  ASSERT_EQ(data.LoadFile(path.c_str()), 1u);
  ASSERT_EQ(data.m_recipientInfos.GetCount(), 2u);
  std::unique_ptr<CqemRecipientInfo> first;
  // RemoveAt hands the record over to the unique_ptr and Append takes it back at the end, so a
  // list of A, B becomes B, A without copying a record.
  ASSERT_EQ(data.m_recipientInfos.RemoveAt(0, &first), 1);
  ASSERT_EQ(data.m_recipientInfos.Append(std::move(first)), QEM_S_OK);
  // Proves that the list really is reversed before anything is written. Without this check the
  // comparisons below would also pass for a writer that simply keeps the list's order.
  ASSERT_EQ(Of(data.m_recipientInfos.GetRecipient(0)->m_rid),
            IssuerAndSerial(qem::testing::kRevokedSignerCertDer));
  EXPECT_EQ(WriteToFile(data, Dir() + "/reordered.p7m"), original);
  CqemString encoded;
  ASSERT_EQ(data.EncodeDer(encoded, 0), 1u);
  EXPECT_EQ(Of(encoded), original);
}

TEST(EnvelopedData, KeyAgreementRecordKeepsRecipientAndOriginatorKey) {
  const std::string path = Encrypt("ec.p7m", {std::string(qem::testing::kEcSignerCert)});
  CqemEnvelopedData data;
  ASSERT_EQ(data.LoadFile(path.c_str()), 1u);
  ASSERT_EQ(data.m_recipientInfos.GetCount(), 1u);
  const CqemRecipientInfo* r = data.m_recipientInfos.GetRecipient(0);
  // Key agreement records carry version 3, while the key transport record built by hand below has
  // version 0.
  EXPECT_EQ(r->m_version.m_dwValue, 3u);
  EXPECT_EQ(Of(r->m_rid), IssuerAndSerial(qem::testing::kEcSignerCertDer));
  // The ephemeral public key's BIT STRING content: the unused-bits byte, then an EC point.
  ASSERT_GT(r->m_encryptedKey.GetLength(), 2u);
  EXPECT_EQ(r->m_encryptedKey.GetData()[0], 0x00);
  // 04 opens an uncompressed EC point; the 00 before it says that the last byte of the BIT STRING
  // has no unused bits.
  EXPECT_EQ(r->m_encryptedKey.GetData()[1], 0x04);
  EXPECT_FALSE(r->m_keyEncryptionAlgorithm.IsEmpty());
}

// Hand-made records read from a file, element by element.
DWORD ReadRecord(const Bytes& der, CqemRecipientInfo& record) {
  const std::string path = Dir() + "/record.der";
  WriteWholeFile(path, der);
  CqemDerFile file;
  EXPECT_EQ(file.Open(path.c_str()), QEM_S_OK);
  // The first ReadNext puts the file on the record's own header, which ReadFromDerFile expects to
  // be current. It gives the tag, so a value below zero means that no element could be read.
  EXPECT_GE(file.ReadNext(), 0);
  return record.ReadFromDerFile(file);
}

TEST(EnvelopedData, RecipientRecords) {
  const Bytes rid = IssuerAndSerial(qem::testing::kSignerCertDer);
  // Builds tag, length and content. Content below 128 bytes gets a one-byte length, anything
  // longer the form with two length bytes: 300 bytes give 82 01 2C. Content must stay below 65536
  // bytes, since higher length bits are dropped.
  auto wrap = [](unsigned char tag, const Bytes& content) {
    Bytes out = {tag};
    if (content.size() >= 0x80) {
      out.push_back(0x82);
      out.push_back(static_cast<unsigned char>(content.size() >> 8));
    }
    out.push_back(static_cast<unsigned char>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
  };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // The whole SEQUENCE: 0d counts 13 bytes, 11 for the OID element and 2 for the NULL.
  const Bytes algorithm = FromHex("300d06092a864886f70d0101010500");
  // Version 0, the recipient, the algorithm and an OCTET STRING of three bytes, the order in which
  // the reader expects the fields.
  const Bytes ktri = wrap(0x30, cat({FromHex("020100"), rid, algorithm, FromHex("0403010203")}));
  {
    SCOPED_TRACE("key transport: read and written again, the algorithm wrapped back");
    CqemRecipientInfo record;
    ASSERT_EQ(ReadRecord(ktri, record), 1u);
    // Only the content of the OCTET STRING is kept; its header 04 03 is added again on encoding.
    EXPECT_EQ(Of(record.m_encryptedKey), FromHex("010203"));
    CqemString out;
    ASSERT_EQ(record.EncodeDer(out), 1u);
    EXPECT_EQ(Of(out), ktri);
    EXPECT_EQ(record.GetEncodedLength(), ktri.size());
    // Stored as the whole SEQUENCE, the algorithm is not wrapped twice.
    record.SetKeyEncryptionAlgorithm(StringOf(algorithm));
    CqemString again;
    ASSERT_EQ(record.EncodeDer(again), 1u);
    EXPECT_EQ(Of(again), ktri);
  }
  // Key agreement whose originator is an issuerAndSerialNumber.
  const Bytes kari =
      wrap(0xA1, cat({FromHex("020103"), wrap(0xA0, rid), FromHex("300b06092a864886f70d010910"),
                      wrap(0x30, wrap(0x30, cat({rid, FromHex("040101")})))}));
  {
    SCOPED_TRACE("key agreement, originator by issuer and serial");
    CqemRecipientInfo record;
    ASSERT_EQ(ReadRecord(kari, record), 1u);
    // This originator is a name and serial, not an ephemeral key, so m_encryptedKey has nothing to
    // hold and the record still counts as read.
    EXPECT_TRUE(record.m_encryptedKey.IsEmpty());
    EXPECT_EQ(Of(record.m_rid), rid);
  }
  {
    SCOPED_TRACE("the same from a stream: an empty record and success");
    const Bytes set = wrap(0x31, kari);
    CqemA1InputString input(set.data(), static_cast<DWORD>(set.size()));
    CqemA1Cursor cursor;
    // The cursor has to stand on the SET before the list reads from the stream, because the list
    // takes the extent of its records from that header.
    ASSERT_EQ(cursor.ReadNext(input), 0x31);
    CqemRecipientInfoList list;
    EXPECT_EQ(list.ReadFromStream(input, cursor), QEM_S_OK);
    // The list still counts the record although nothing was taken from it, so a caller cannot
    // conclude from the count that m_rid is filled.
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_TRUE(list.GetRecipient(0)->m_rid.IsEmpty());
  }
  {
    SCOPED_TRACE("a SET whose second child has another tag yields the first record only");
    // The third child is a valid record again, which shows that reading ends at the foreign tag 04
    // instead of skipping it. The call reports success all the same.
    const Bytes set = wrap(0x31, cat({ktri, FromHex("0400"), ktri}));
    const std::string path = Dir() + "/set.der";
    WriteWholeFile(path, set);
    CqemDerFile file;
    ASSERT_EQ(file.Open(path.c_str()), QEM_S_OK);
    ASSERT_EQ(file.ReadNext(), 0x31);
    CqemRecipientInfoList list;
    EXPECT_EQ(list.ReadFromDerFile(file), 1u);
    EXPECT_EQ(list.GetCount(), 1u);
  }
  {
    SCOPED_TRACE("a key-transport record with a wrong field, and an empty one");
    CqemRecipientInfo record;
    // The element 04 00 stands where the algorithm's SEQUENCE belongs, so the record is refused
    // with 0 even though version and recipient were readable.
    EXPECT_EQ(ReadRecord(wrap(0x30, cat({FromHex("020100"), rid, FromHex("0400")})), record), 0u);
    // A fresh record, so that nothing left from the failed read above can influence the result for
    // an empty SEQUENCE.
    CqemRecipientInfo empty;
    EXPECT_EQ(ReadRecord(FromHex("3000"), empty), 0u);
  }
}

TEST(EnvelopedData, OtherDocumentsAreRefused) {
  // A signature is no enveloped document.
  CqemEnvelopedData data;
  EXPECT_EQ(data.LoadFile(PkiFile(qem::testing::kCmsAttached).c_str()), 0u);
  // Two kinds of failure: 0 for a file that was read but holds another type, and a code from
  // QEM_E_WIN32_BASE upwards for one that cannot be opened. A caller therefore has to compare with
  // 1; testing for nonzero would take a missing file for success.
  EXPECT_GE(data.LoadFile((Dir() + "/missing.p7m").c_str()), QEM_E_WIN32_BASE);
}

// Moves the recipients and encrypted content of an openssl document and the parts of a built
// signature into a signed-and-enveloped document.
void Fill(CqemSignedAndEnvelopedData& both, CqemEnvelopedData& enveloped,
          CqemSignedData& signature) {
  // Taking from the front until the list is empty keeps the order of the records. A failing ASSERT
  // leaves only this function, not the test that called it, which is why the tests check the
  // number of signers afterwards.
  while (enveloped.m_recipientInfos.GetCount() > 0) {
    std::unique_ptr<CqemRecipientInfo> record;
    enveloped.m_recipientInfos.RemoveAt(0, &record);
    ASSERT_EQ(both.m_recipientInfos.Append(std::move(record)), QEM_S_OK);
  }
  CqemEncryptedContentInfo& from = enveloped.m_encryptedContentInfo;
  CqemEncryptedContentInfo& to = both.m_encryptedContentInfo;
  // Unlike the records, these fields are copied, so the source keeps its encrypted content.
  to.m_contentTypeDer = from.m_contentTypeDer;
  to.m_algorithmOid = from.m_algorithmOid;
  to.m_bParameterForm = from.m_bParameterForm;
  to.m_iv = from.m_iv;
  to.m_encryptedContent = from.m_encryptedContent;
  to.m_bContentPresent = from.m_bContentPresent;
  both.m_digestAlgorithms = signature.m_digestAlgorithms;
  both.m_version.m_dwValue = 1;
  ASSERT_EQ(both.m_certificates.AddAllUnique(&signature.m_certificates), 1u);
  while (signature.m_signerInfos.GetCount() > 0) {
    std::unique_ptr<CqemSignerInfo> signer;
    signature.m_signerInfos.RemoveAt(0, &signer);
    ASSERT_EQ(both.m_signerInfos.Add(std::move(signer)), QEM_S_OK);
  }
}

// Returns the writer's result unchecked so that tests can also expect a refusal. CREATE_ALWAYS
// empties the file first, so whatever it holds afterwards comes from this call.
DWORD WriteBoth(CqemSignedAndEnvelopedData& both, const std::string& path, BOOL detached,
                const CqemString* digests, DWORD count) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  const DWORD result = both.WriteDer(h, detached, digests, count);
  CloseHandle(h);
  return result;
}

TEST(SignedAndEnvelopedData, WrittenWithEncryptedDigestsAndReadBack) {
  CqemEnvelopedData enveloped;
  ASSERT_EQ(enveloped.LoadFile(
                Encrypt("sae_source.p7m", {std::string(qem::testing::kSignerCert)}).c_str()),
            1u);
  // A signed-and-enveloped document is no EnvelopedData, and the other way round.
  CqemSignedAndEnvelopedData notThis;
  // The file just loaded as EnvelopedData is refused with 0 by the other class.
  EXPECT_EQ(notThis.LoadFile((Dir() + "/sae_source.p7m").c_str()), 0u);

  CqemSignedData signature;
  signature.m_content.m_bKind = CqemCmsContent::kMemory;
  signature.m_content.m_data = "Geheim\n";
  MakeErikaSignature(signature, Dir());
  CqemSignedAndEnvelopedData both;
  Fill(both, enveloped, signature);
  ASSERT_EQ(both.m_signerInfos.GetCount(), 1u);
  // Saved before writing, because the encrypted digest takes the place of this value in the output
  // and the record must be unchanged afterwards.
  const Bytes signatureValue = Of(both.m_signerInfos.GetSigner(0)->m_signature);

  // The tests pass a count of 1 for the single signer, so the second entry is not used.
  const CqemString digests[2] = {"encrypted digest", "second"};
  const std::string path = Dir() + "/sae.p7m";
  ASSERT_EQ(WriteBoth(both, path, FALSE, digests, 1), 1u);
  // The signer's own signature value is back.
  EXPECT_EQ(Of(both.m_signerInfos.GetSigner(0)->m_signature), signatureValue);
  const Bytes written = ReadWholeFileBytes(path);
  EXPECT_EQ(written[0], 0x30);
  RunOk({"openssl", "asn1parse", "-inform", "DER", "-in", path});

  CqemSignedAndEnvelopedData read;
  ASSERT_EQ(read.LoadFile(path.c_str()), QEM_S_OK);
  EXPECT_EQ(read.m_version.m_dwValue, 1u);
  ASSERT_EQ(read.m_recipientInfos.GetCount(), 1u);
  EXPECT_EQ(Of(read.m_recipientInfos.GetRecipient(0)->m_rid),
            IssuerAndSerial(qem::testing::kSignerCertDer));
  EXPECT_EQ(Of(read.m_encryptedContentInfo.m_encryptedContent),
            Of(both.m_encryptedContentInfo.m_encryptedContent));
  EXPECT_EQ(Of(read.m_encryptedContentInfo.m_iv), Of(both.m_encryptedContentInfo.m_iv));
  EXPECT_EQ(read.m_certificates.GetCount(), 2u);
  ASSERT_EQ(read.m_signerInfos.GetCount(), 1u);
  // The reader cannot tell an encrypted digest from a signature: the text handed to the writer
  // comes back in m_signature.
  EXPECT_EQ(Of(read.m_signerInfos.GetSigner(0)->m_signature), Of(digests[0]));
  EXPECT_EQ(Of(read.m_signerInfos.GetSigner(0)->m_signedAttributes),
            Of(both.m_signerInfos.GetSigner(0)->m_signedAttributes));

  // Written again from what was read, with the value read as its encrypted digest: the same bytes.
  const CqemString same = read.m_signerInfos.GetSigner(0)->m_signature;
  ASSERT_EQ(WriteBoth(read, Dir() + "/sae_again.p7m", FALSE, &same, 1), 1u);
  EXPECT_EQ(ReadWholeFileBytes(Dir() + "/sae_again.p7m"), written);

  // Detached: no encrypted content.
  ASSERT_EQ(WriteBoth(both, Dir() + "/sae_detached.p7m", TRUE, digests, 1), 1u);
  CqemSignedAndEnvelopedData detached;
  ASSERT_EQ(detached.LoadFile((Dir() + "/sae_detached.p7m").c_str()), QEM_S_OK);
  EXPECT_EQ(detached.m_encryptedContentInfo.m_bContentPresent, 0);
  // Writing detached leaves the content out of the output only; the object in memory still has it.
  EXPECT_EQ(both.m_encryptedContentInfo.m_bContentPresent, 1);
}

TEST(SignedAndEnvelopedData, DigestCountMustMatchTheSigners) {
  CqemSignedData signature;
  signature.m_content.m_bKind = CqemCmsContent::kMemory;
  signature.m_content.m_data = "x";
  MakeErikaSignature(signature, Dir());
  // The second call adds another signer to the same object, which gives the two signers needed
  // below.
  MakeErikaSignature(signature, Dir());
  CqemEnvelopedData enveloped;
  ASSERT_EQ(
      enveloped.LoadFile(Encrypt("sae_two.p7m", {std::string(qem::testing::kSignerCert)}).c_str()),
      1u);
  CqemSignedAndEnvelopedData both;
  Fill(both, enveloped, signature);
  ASSERT_EQ(both.m_signerInfos.GetCount(), 2u);
  const CqemString one[1] = {"only one"};
  EXPECT_EQ(WriteBoth(both, Dir() + "/sae_refused.p7m", FALSE, one, 1), QEM_E_INVALID_PARAMETER);
  // WriteBoth has created the file before the writer sees the count, so it exists; its size of 0
  // shows that the mismatch is found before the first byte goes out.
  EXPECT_EQ(std::filesystem::file_size(Dir() + "/sae_refused.p7m"), 0u);
}

}  // namespace
