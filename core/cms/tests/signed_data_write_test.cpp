// CqemSignedData and CqemSignerInfo writers: documents built from parts, signed with the test
// PKI key, written from memory and file-range contents and checked by `openssl cms -verify`.
#include "core/cms/signed_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cms/signer_info.h"
#include "core/cms/tests/cms_write_fixtures.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#ifndef QEM_CONNECTOR_BUILD
#include "core/cms/cms_file.h"
#endif

namespace {

using namespace qem::cms::test;

// Made on the first call and shared by every test here, so file names must not collide between
// tests. The folder has to stay named cms_write, because the refusal test leaves it and comes back
// in by that name.
const std::string& Dir() {
  static const std::string dir = TempDir("cms_write");
  return dir;
}

// Repeatable bytes without a random source: byte i is (i * 131 + seed) >> 3, cut to eight bits.
// With seed 1 the bytes begin 0, 16, 32, 49. With n = 0 the result is empty, which gives RangeFile
// a file without prefix or suffix.
Bytes Payload(size_t n, unsigned seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 131 + seed) >> 3);
  return b;
}

// The document written through WriteDer to a new file: the writer's result and the file's bytes.
DWORD WriteToFile(const CqemSignedData& sd, BOOL detached, const std::string& path, Bytes* bytes) {
  // CREATE_ALWAYS empties an existing file, so a case that writes the same path again cannot pass
  // on the bytes of the case before it.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  const DWORD result = sd.WriteDer(h, detached);
  // The handle was opened without sharing, so it is closed before the file is opened a second time
  // for reading.
  CloseHandle(h);
  if (bytes) *bytes = ReadWholeFileBytes(path);
  return result;
}

// A file of prefix + payload + suffix bytes, for range contents.
std::string RangeFile(const std::string& name, const Bytes& payload, size_t prefix, size_t suffix) {
  // The padding uses seeds that no payload uses, so a range read from the wrong place shows. In
  // range.bin, byte 1 of the prefix is (131 + 7) >> 3 = 17, while byte 1 of the payload is 16. The
  // payload starts at offset prefix.
  Bytes all = Payload(prefix, 7);
  all.insert(all.end(), payload.begin(), payload.end());
  const Bytes tail = Payload(suffix, 9);
  all.insert(all.end(), tail.begin(), tail.end());
  const std::string path = Dir() + "/" + name;
  WriteWholeFile(path, all);
  return path;
}

// For file contents m_data carries the path, not the bytes, and an offset or length of -1 means
// that none is given. A failed ASSERT_EQ leaves only this helper; the calling test runs on.
void SetRange(CqemCmsContent& content, const std::string& path, LONG offset, LONG length) {
  ASSERT_EQ(content.m_data.SetBytes(path.data(), static_cast<DWORD>(path.size())), 1u);
  content.m_bKind = CqemCmsContent::kFile;
  content.m_lOffset = offset;
  content.m_lLength = length;
}

// Each case runs the in-memory encoder and the file writer on the same signed object and wants
// equal bytes. openssl then judges the written file, so the two writers are not merely compared
// with each other.
TEST(SignedDataWrite, BuiltSignaturesVerifyWithOpensslFromBothContentKinds) {
  const Bytes payload = Payload(3000, 1);
  const std::string range = RangeFile("range.bin", payload, 100, 50);
  const std::string detachedContent = Dir() + "/payload.bin";
  WriteWholeFile(detachedContent, payload);
  struct Case {
    const char* name;
    bool fileRange;
    BOOL detached;
  };
  const Case cases[] = {
      {"memory attached", false, FALSE},
      {"memory detached", false, TRUE},
      {"file range attached", true, FALSE},
      {"file range detached", true, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemSignedData sd;
    if (c.fileRange) {
      SetRange(sd.m_content, range, 100, static_cast<LONG>(payload.size()));
    } else {
      sd.m_content.m_bKind = CqemCmsContent::kMemory;
      sd.m_content.m_data = StringOf(payload);
    }
    // The content is set before signing, since the signature that openssl accepts below has to
    // cover exactly these bytes.
    MakeErikaSignature(sd, Dir());

    CqemString encoded;
    ASSERT_EQ(sd.EncodeDer(encoded, c.detached), 1u);
    const std::string path = Dir() + "/written.p7";
    Bytes written;
    ASSERT_EQ(WriteToFile(sd, c.detached, path, &written), 1u);
    EXPECT_EQ(written, Of(encoded));

    // Only a detached document needs the content file handed to openssl. Comparing the verified
    // bytes with the payload also shows that the 100 bytes before the range and the 50 after it
    // stayed out.
    const Bytes verified =
        VerifyWithOpenssl(path, c.detached ? detachedContent : std::string(), Dir());
    EXPECT_EQ(verified, payload);
    if (c.detached) {
      // The encapContentInfo holds only the content type: SEQUENCE { OID id-data }.
      const Bytes onlyType = FromHex("300b06092a864886f70d010701");
      // The length 0x0b is 11: two header bytes and nine content bytes of the OID, so no [0]
      // element fits into the SEQUENCE. An attached content would give a larger length and no
      // match.
      EXPECT_NE(std::search(written.begin(), written.end(), onlyType.begin(), onlyType.end()),
                written.end());
      EXPECT_LT(written.size(), payload.size());
    }
  }
}

TEST(SignedDataWrite, RangeCountIsSizeMinusOffsetCappedAtLength) {
  const std::string path = RangeFile("small.bin", Payload(20, 3), 100, 0);  // 120 bytes
  struct Case {
    const char* name;
    LONG offset;
    LONG length;
    size_t expected;
  };
  // The file has 120 bytes. From offset 100 there are 20 left, so a length of 50 is cut to 20 and
  // a length of 10 stays 10. An offset equal to the file size is still valid and gives an empty
  // OCTET STRING.
  const Case cases[] = {
      {"length beyond the end", 100, 50, 20},
      {"length inside", 100, 10, 10},
      {"no offset, no length", -1, -1, 120},
      {"offset at the end", 120, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemSignedData sd;
    // No signature is made in this test, so the version is filled in directly; only the content
    // part of the encoding is examined.
    sd.m_version.m_dwValue = 1;
    SetRange(sd.m_content, path, c.offset, c.length);
    CqemString out;
    ASSERT_EQ(sd.EncodeDer(out, FALSE), 1u);
    // ContentInfo(2) OID(11) [0](2) SEQUENCE(2) version(3) SET(2) encap SEQUENCE(2) OID(11) [0] OCTET STRING
    const Bytes b = Of(out);
    const Bytes type = FromHex("06092a864886f70d010701a0");
    // The outer header and the id-signedData OID take at least 2 + 11 = 13 bytes, so the search
    // starts behind them. Longer length fields only move the match further on.
    auto at = std::search(b.begin() + 13, b.end(), type.begin(), type.end());
    ASSERT_NE(at, b.end());
    // Index of the a0 byte: the pattern is 12 bytes long and a0 is its last.
    const size_t explicitAt = static_cast<size_t>(at - b.begin()) + type.size() - 1;
    // A length byte below 0x80 is the length itself; otherwise its low seven bits count the length
    // bytes that follow. In the 120-byte case the [0] element holds 122 = 0x7A bytes, so the OCTET
    // STRING starts two bytes further on.
    const size_t octetAt =
        explicitAt + (b[explicitAt + 1] < 0x80 ? 2 : 2 + (b[explicitAt + 1] & 0x7F));
    ASSERT_EQ(b[octetAt], 0x04);
    size_t count = b[octetAt + 1];
    // Long form, high byte first: 82 01 2c would give n = 2 and a count of 0x012c = 300.
    if (count >= 0x80) {
      const size_t n = count & 0x7F;
      count = 0;
      for (size_t i = 0; i < n; ++i) count = (count << 8) | b[octetAt + 2 + i];
    }
    EXPECT_EQ(count, c.expected);
    Bytes written;
    ASSERT_EQ(WriteToFile(sd, FALSE, Dir() + "/small.p7", &written), 1u);
    EXPECT_EQ(written, b);
  }
}

TEST(SignedDataWrite, ContentThatCannotBeReadFailsTheWrite) {
  CqemSignedData sd;
  sd.m_version.m_dwValue = 1;
  SetRange(sd.m_content, Dir() + "/missing.bin", -1, -1);
  CqemString out;
  EXPECT_GE(sd.EncodeDer(out, FALSE), QEM_E_WIN32_BASE);
  // A failed encoding must not leave part of a document in the output string.
  EXPECT_TRUE(out.IsEmpty());
  Bytes written;
  EXPECT_GE(WriteToFile(sd, FALSE, Dir() + "/missing.p7", &written), QEM_E_WIN32_BASE);
  // WriteToFile has already created the file, so an empty one means that the content was found
  // unreadable before the first header byte was written.
  EXPECT_TRUE(written.empty());
  // Detached, the content is not needed.
  EXPECT_EQ(sd.EncodeDer(out, TRUE), 1u);

  // A range past the end of its file, and an attached content known only by its digest.
  const std::string small = RangeFile("past.bin", Payload(10, 1), 0, 0);
  // Offset 11 lies one byte behind the end of a 10-byte file; offset 10 would still be accepted
  // and give no bytes.
  SetRange(sd.m_content, small, 11, -1);
  EXPECT_EQ(sd.EncodeDer(out, FALSE), QEM_E_INVALID_PARAMETER);
  // The path is still in m_data, but the kind decides: with a digest alone there are no bytes to
  // embed.
  sd.m_content.m_bKind = CqemCmsContent::kDigestOnly;
  EXPECT_EQ(sd.EncodeDer(out, FALSE), QEM_E_INVALID_PARAMETER);
}

TEST(SignedDataWrite, FailedFileWriteIsReported) {
  CqemSignedData sd;
  sd.m_content.m_bKind = CqemCmsContent::kMemory;
  sd.m_content.m_data = "Angebot";
  MakeErikaSignature(sd, Dir());
  const std::string path = Dir() + "/readonly.p7";
  WriteWholeFile(path, "");
  // Opened for reading only, so the handle is valid but a write through it fails. WriteDer has to
  // pass that failure on.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const DWORD result = sd.WriteDer(h, FALSE);
  CloseHandle(h);
  EXPECT_NE(result, 1u);
  EXPECT_GE(result, QEM_E_WIN32_BASE);
}

TEST(SignedDataWrite, SignerInfoEncodingsAgree) {
  CqemSignedData sd;
  sd.m_content.m_bKind = CqemCmsContent::kMemory;
  sd.m_content.m_data = "Angebot";
  MakeErikaSignature(sd, Dir());
  CqemSignerInfo* signer = sd.m_signerInfos.GetSigner(0);
  signer->m_unsignedAttributes = StringOf(FromHex("300d06092a864886f70d010905310030"));
  CqemString one;
  ASSERT_EQ(signer->EncodeDer(one), 1u);
  EXPECT_EQ(one.GetLength(), signer->GetEncodedLength());
  EXPECT_EQ(one.GetData()[0], 0x30);
  // Two signers: the list's encoding is the two concatenated, and the file holds the same.
  auto second = std::make_unique<CqemSignerInfo>();
  // The second signer borrows the encoded parts of the first and gets a one-byte signature, which
  // is enough because nothing here verifies it.
  second->m_version.m_dwValue = 1;
  second->m_sidDer = signer->m_sidDer;
  second->m_digestAlgorithmDer = signer->m_digestAlgorithmDer;
  second->m_signatureAlgorithmDer = signer->m_signatureAlgorithmDer;
  second->m_signature = "x";
  // The list takes ownership, so from here on the second signer is reached through GetSigner(1).
  ASSERT_EQ(sd.m_signerInfos.Add(std::move(second)), QEM_S_OK);
  CqemString both;
  ASSERT_EQ(sd.m_signerInfos.EncodeDer(both), 1u);
  // A signer's EncodeDer appends to the string it is given, so starting from a copy of the first
  // encoding yields both in list order.
  CqemString expected = one;
  ASSERT_EQ(sd.m_signerInfos.GetSigner(1)->EncodeDer(expected), 1u);
  EXPECT_EQ(Of(both), Of(expected));
  EXPECT_EQ(sd.m_signerInfos.GetEncodedLength(), both.GetLength());

  const std::string path = Dir() + "/signers.der";
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sd.m_signerInfos.WriteDer(h), QEM_S_OK);
  CloseHandle(h);
  EXPECT_EQ(ReadWholeFileBytes(path), Of(both));
}

// 5 MB inside a larger file: the writer copies the range block by block into the document.
TEST(SignedDataWrite, LargeRangeIsStreamedIntoAVerifiableDocument) {
  const Bytes payload = Payload(5 * 1024 * 1024, 5);
  const std::string range = RangeFile("large.bin", payload, 4096, 777);
  CqemSignedData sd;
  SetRange(sd.m_content, range, 4096, static_cast<LONG>(payload.size()));
  MakeErikaSignature(sd, Dir());
  const std::string path = Dir() + "/large.p7m";
  // The file's bytes are not read back here, because the comparison runs on what openssl extracts
  // from it.
  ASSERT_EQ(WriteToFile(sd, FALSE, path, nullptr), 1u);
  EXPECT_EQ(VerifyWithOpenssl(path, "", Dir()), payload);
  EXPECT_GT(std::filesystem::file_size(path), payload.size());
}

#ifndef QEM_CONNECTOR_BUILD
TEST(CmsFileSave, WritesAttachedDetachedAndContentThroughTemporaryFiles) {
  const Bytes payload = Payload(2000, 2);
  const std::string source = RangeFile("save_source.bin", payload, 0, 0);
  CqemCmsFile file;
  SetRange(file.m_signedData.m_content, source, -1, -1);
  MakeErikaSignature(file.m_signedData, Dir());

  const CqemString attached = (Dir() + "/saved.p7m").c_str();
  WriteWholeFile(attached.GetText(), {'o', 'l', 'd'});
  // A null signature path asks for one attached document that replaces the target. Passing a
  // pointer changes the request even when its string is empty, as the end of the next test shows.
  ASSERT_EQ(file.Save(attached, nullptr, 0), QEM_S_OK);
  EXPECT_EQ(VerifyWithOpenssl(attached.GetText(), "", Dir()), payload);

  // Content and detached signature (top bits 11).
  const CqemString content = (Dir() + "/saved_content.bin").c_str();
  const CqemString detached = (Dir() + "/saved_content.bin.p7s").c_str();
  // With both top bits set, the first path receives the bare content and the second the detached
  // signature over it.
  ASSERT_EQ(file.Save(content, &detached, 0xC0000000u), QEM_S_OK);
  EXPECT_EQ(ReadWholeFileBytes(content.GetText()), payload);
  EXPECT_EQ(VerifyWithOpenssl(detached.GetText(), content.GetText(), Dir()), payload);

  // Nothing of the temporary files stays behind.
  for (const auto& entry : std::filesystem::directory_iterator(Dir()))
    EXPECT_NE(entry.path().filename().string().rfind("qem", 0), 0u) << entry.path();
}

TEST(CmsFileSave, RefusesTheSourceAsTargetAndKeepsTheOldFileOnFailure) {
  const Bytes payload = Payload(500, 4);
  const std::string source = RangeFile("refuse_source.bin", payload, 0, 0);
  CqemCmsFile file;
  SetRange(file.m_signedData.m_content, source, -1, -1);
  MakeErikaSignature(file.m_signedData, Dir());

  const CqemString sourcePath = source.c_str();
  // Names the source by a detour, so a plain comparison of path strings would not notice that both
  // are the same file.
  const CqemString viaDotDot = (Dir() + "/../cms_write/refuse_source.bin").c_str();
  const CqemString sig = (Dir() + "/refuse.p7s").c_str();
  EXPECT_EQ(file.Save(sourcePath, nullptr, 0), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(file.Save(viaDotDot, &sig, 0xC0000000u), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(file.Save(CqemString(), &sourcePath, 0), QEM_E_INVALID_PARAMETER);
  // The refusals have to come before any output: the source keeps its bytes and no signature file
  // appears.
  EXPECT_EQ(ReadWholeFileBytes(source), payload);
  EXPECT_FALSE(std::filesystem::exists(sig.GetText()));

  // The content file disappears: the save fails and the old target stays as it was.
  const CqemString target = (Dir() + "/kept.p7m").c_str();
  WriteWholeFile(target.GetText(), {'o', 'l', 'd'});
  // The signed data holds only the path, so Save must read the content again and now fails after
  // signing has succeeded.
  std::filesystem::remove(source);
  EXPECT_GE(file.Save(target, nullptr, 0), QEM_E_WIN32_BASE);
  EXPECT_EQ(ReadWholeFileBytes(target.GetText()), (Bytes{'o', 'l', 'd'}));
  // Mode 00 with an empty signature path asks for nothing.
  const CqemString empty;
  // The content file is still gone, so the parameter code shows that the arguments are judged
  // before the content is opened.
  EXPECT_EQ(file.Save(target, &empty, 0), QEM_E_INVALID_PARAMETER);
}
#endif

}  // namespace
