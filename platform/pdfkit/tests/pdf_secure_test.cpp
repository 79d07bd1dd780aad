// The kit's security entries: opening files encrypted by qpdf with the right, the owner's and
// wrong passwords, files that are no PDF, unknown objects, and the count of live objects.
#include "platform/pdfkit/pdf_secure.h"

#include <gtest/gtest.h>

#include "platform/os/library.h"
#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/files.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Binds the kit's entries from PdfSecureAPI.dll by name and runs them on PDFs written during the
// tests, encrypted by qpdf or damaged on purpose. SetUp loads the library, looks up the shared
// entries and notes the live object count; a test creates an object, opens a file on it, calls the
// entries under test and destroys it; TearDown then compares the count and unloads the library.
// The title bytes the cipher tests start from are read back out of qpdf's own output, so the kit
// is measured against another implementation.
class PdfSecure : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = LoadLibraryA("PdfSecureAPI.dll");
    ASSERT_NE(m_library, nullptr);
    // Names with an underscore and @n are decorated stdcall names, n being the bytes of arguments
    // in 32-bit code: the three 4-byte arguments of the open entry give @12. The lookup needs the
    // exact spelling; the object count and the error code are looked up undecorated.
    create = reinterpret_cast<PdfSecureCreateObjectFn>(GetProcAddress(m_library, "_PdfSecureCreateObject@0"));
    open = reinterpret_cast<PdfSecureOpenAFn>(GetProcAddress(m_library, "_PdfSecureOpenA@12"));
    close = reinterpret_cast<PdfSecureCloseFn>(GetProcAddress(m_library, "_PdfSecureClose@4"));
    destroy = reinterpret_cast<PdfSecureDestroyObjectFn>(GetProcAddress(m_library, "_PdfSecureDestroyObject@4"));
    count = reinterpret_cast<PdfSecureObjectCountFn>(GetProcAddress(m_library, "PdfSecureObjectCount"));
    errorCode = reinterpret_cast<decltype(&PdfSecureGetErrorCode)>(GetProcAddress(m_library, "PdfSecureGetErrorCode"));
    // A failed lookup leaves a null pointer, and a fatal failure in SetUp makes gtest skip the
    // test body, so the tests call these six without checking them again.
    ASSERT_TRUE(create && open && close && destroy && count && errorCode);
    // A baseline instead of zero, so that objects alive before the test do not matter.
    m_before = count();
  }
  void TearDown() override {
    // gtest runs TearDown even after SetUp failed, and the pointer is still null if the library
    // did not load.
    if (count) {
      EXPECT_EQ(count(), m_before) << "a kit object was left behind";
    }
    // Unloading comes last because count and the other pointers lead into the library's code.
    if (m_library) FreeLibrary(m_library);
  }

  // A one-page PDF written by hand, encrypted by qpdf with the user password and the key.
  static std::string Encrypted(const std::string& name, const std::string& user, const std::string& key) {
    // Written on the first call and kept in a static, so later calls encrypt the same input file.
    static const std::string plain = [] {
      const std::string path = qem::testing::TempPath("plain.pdf");
      const std::string body =
          "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
          "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
      // The offsets are counted by hand: the header line takes 9 bytes, so object 1 starts at 9,
      // and its 49 bytes put object 2 at 58. A change to the header or the first object has to be
      // carried over here.
      const std::string xref = "xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n";
      // The table follows the body directly, so its offset is the body's length.
      qem::testing::WriteWholeFile(path, body + xref + "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" +
                                             std::to_string(body.size()) + "\n%%EOF\n");
      return path;
    }();
    const std::string path = qem::testing::TempPath(name);
    std::vector<std::string> args = {"qpdf", "--allow-weak-crypto", "--encrypt", user, "owner-secret", key};
    // PDF knows 128-bit keys with RC4 and with AES; this option settles on RC4. 256 means AES.
    if (key == "128") args.push_back("--use-aes=n");
    for (const char* tail : {"--", plain.c_str(), path.c_str()}) args.push_back(tail);
    const auto made = qem::testing::RunCommand(args);
    // qpdf exits with 3 when it wrote the file but had warnings.
    EXPECT_TRUE(made.exitCode == 0 || made.exitCode == 3) << made.output;
    return path;
  }

  PdfSecureCreateObjectFn create = nullptr;
  PdfSecureOpenAFn open = nullptr;
  PdfSecureCloseFn close = nullptr;
  PdfSecureDestroyObjectFn destroy = nullptr;
  PdfSecureObjectCountFn count = nullptr;
  decltype(&PdfSecureGetErrorCode) errorCode = nullptr;

  // Binds the further entries a single test needs. A name the library does not export gives null,
  // so the tests assert on the result before calling it.
  FARPROC Entry(const char* name) const { return GetProcAddress(m_library, name); }

 private:
  HMODULE m_library = nullptr;
  DWORD m_before = 0;
};

TEST_F(PdfSecure, OpensWithTheRightPasswordsOnly) {
  const std::string rc4 = Encrypted("rc4.pdf", "", "128");
  const std::string aes = Encrypted("aes.pdf", "user-secret", "256");
  const std::string noPdf = qem::testing::TempPath("note.txt");
  qem::testing::WriteWholeFile(noPdf, "just text\n");
  struct Case {
    const char* name;
    std::string path;
    const char* password;
    BOOL opened;
    LONG code;  // PdfSecureGetErrorCode afterwards
  };
  // The RC4 file has an empty user password, so null and "" must both open it. The AES file opens
  // with either of its two passwords. A file that is no PDF and a missing one share a code,
  // distinct from the one that asks for a password.
  const Case kCases[] = {
      {"RC4, empty user password", rc4, "", TRUE, 0},
      {"RC4, null password", rc4, nullptr, TRUE, 0},
      {"AES-256, user password", aes, "user-secret", TRUE, 0},
      {"AES-256, owner password", aes, "owner-secret", TRUE, 0},
      {"AES-256, wrong password", aes, "wrong", FALSE, kPdfKitPasswordNeeded},
      {"AES-256, no password", aes, "", FALSE, kPdfKitPasswordNeeded},
      {"not a PDF", noPdf, "", FALSE, kPdfKitNotReadable},
      {"missing file", qem::testing::TempPath("missing.pdf"), "", FALSE, kPdfKitNotReadable},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const DWORD object = create();
    ASSERT_NE(object, 0u);
    EXPECT_EQ(open(object, c.path.c_str(), c.password), c.opened);
    // Read before close, so the code belongs to the open just made; a successful open must leave
    // 0.
    EXPECT_EQ(errorCode(object), c.code);
    // Close is expected to succeed after a refused open too: the object exists even though it
    // holds no document.
    EXPECT_TRUE(close(object));
    destroy(object);
  }
}

// A file with a document information title, encrypted by qpdf with an empty user password
// (key "" leaves it unencrypted); the number of the title's object and the title's bytes as
// qpdf wrote them.
struct TitledFile {
  std::string path;
  // Stays 0 when no title was found. Object 0 heads the free list in a PDF and is no real object,
  // so tests can use 0 as the sign of failure.
  DWORD objectNumber = 0;
  // The raw string content, with the hex or escape notation already undone.
  std::string titleBytes;
};

// Builds a three-object PDF, lets qpdf rewrite it and parses the title string out of the result.
// The key is a qpdf key length, "aes128" for 128 bits with AES, or "" for no encryption.
TitledFile TitledEncrypted(const std::string& name, const std::string& key) {
  const std::string plain = qem::testing::TempPath(name + ".plain.pdf");
  const std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                           "<< /Title (Hello, kit) >>"};
  std::string out = "%PDF-1.4\n";
  std::string rows;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    char row[24];
    // The offset is taken before the object is appended: 9 for the first, 9 + 49 = 58 for the
    // second. A row has to be exactly 20 bytes, which with the closing zero fits the buffer of 24.
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", out.size());
    rows += row;
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 4\n0000000000 65535 f \n" + rows + "trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  qem::testing::WriteWholeFile(plain, out);
  TitledFile file;
  file.path = qem::testing::TempPath(name);
  // Object streams would put the title's dictionary into a compressed stream, where the text
  // search below could not find it.
  std::vector<std::string> args = {"qpdf", "--allow-weak-crypto", "--object-streams=disable"};
  if (!key.empty()) {
    for (const char* arg : {"--encrypt", "", "owner-secret", key.c_str()}) args.push_back(arg);
    if (key == "128") args.push_back("--use-aes=n");
    // "aes128" is no key length qpdf knows. It is still the last argument at this point, so it can
    // be replaced by 128 before the AES option goes behind it.
    if (key == "aes128") args.back() = "128", args.push_back("--use-aes=y");
    args.push_back("--");
  }
  for (const std::string& tail : {plain, file.path}) args.push_back(tail);
  const auto made = qem::testing::RunCommand(args);
  EXPECT_TRUE(made.exitCode == 0 || made.exitCode == 3) << made.output;
  // qpdf renumbers objects and writes a string in hex, or as a literal when its bytes happen to
  // be mostly printable (the encrypted bytes follow the file's random ID): read both back.
  const std::string written = qem::testing::ReadWholeFile(file.path);
  const std::size_t title = written.find("/Title ");
  // Without a title the number stays 0 and the bytes stay empty. The length test also covers the
  // two reads at title + 7 and title + 8.
  if (title == std::string::npos || title + 8 >= written.size()) return file;
  // The closest " 0 obj" before the title belongs to its object, and the number stands between the
  // preceding line break and that text: "3 0 obj" at the start of a line gives 3. Generation 0 is
  // assumed.
  const std::size_t objectLine = written.rfind(" 0 obj", title);
  const std::size_t lineStart = written.rfind('\n', objectLine);
  file.objectNumber = static_cast<DWORD>(std::stoul(written.substr(lineStart + 1, objectLine - lineStart - 1)));
  // "/Title " has 7 characters, so title + 7 is the delimiter, < or (, and title + 8 the first
  // character of the content.
  const std::size_t start = title + 8;
  if (written[title + 7] == '<') {
    const std::string hex = written.substr(start, written.find('>', start) - start);
    // Two digits make one byte: 4865 becomes 0x48 and 0x65, "He".
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      file.titleBytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return file;
  }
  // A literal string: balanced parentheses, backslash escapes and octal codes.
  int depth = 1;
  // Inner parentheses belong to the string and are kept; the one that brings the depth to 0 ends
  // it and is dropped. (a(b)c) yields a(b)c.
  for (std::size_t i = start; i < written.size(); ++i) {
    char c = written[i];
    if (c == '\\' && i + 1 < written.size()) {
      // An escaped character skips the depth counting below, so \( and \) do not unbalance the
      // string. Characters without a special meaning, the backslash among them, stand for
      // themselves.
      c = written[++i];
      // The two strings run in parallel: t is at index 2 in the first, and index 2 of the second
      // is the tab.
      static const std::string kNamed = "nrtbf", kValues = "\n\r\t\b\f";
      if (const auto named = kNamed.find(c); named != std::string::npos) {
        c = kValues[named];
      } else if (c >= '0' && c <= '7') {
        int value = c - '0';
        // Up to three octal digits, fewer if another character follows: \101 goes 1, 8, 65 and
        // yields "A".
        for (int digits = 1; digits < 3 && i + 1 < written.size() && written[i + 1] >= '0' && written[i + 1] <= '7'; ++digits)
          value = value * 8 + (written[++i] - '0');
        c = static_cast<char>(value);
      } else if (c == '\r' || c == '\n') {
        // CR LF counts as one line break, so the LF must be skipped as well or it would end up in
        // the title.
        if (c == '\r' && i + 1 < written.size() && written[i + 1] == '\n') ++i;
        continue;  // a line continuation
      }
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      break;
    }
    file.titleBytes.push_back(c);
  }
  return file;
}

TEST_F(PdfSecure, ObjectKeysTurnRc4BytesBothWaysAndOtherDocumentsHaveNone) {
  const auto setObject = reinterpret_cast<PdfSecureSetObjectFn>(Entry("_PdfSecureSetObject@12"));
  const auto encrypt = reinterpret_cast<PdfSecureEncryptFn>(Entry("_PdfSecureEncrypt@12"));
  ASSERT_TRUE(setObject && encrypt);
  struct Case {
    const char* name;
    const char* key;
    bool rc4;
  };
  const Case kCases[] = {
      {"RC4-40", "40", true}, {"RC4-128", "128", true}, {"AES-128", "aes128", false}, {"not encrypted", "", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TitledFile file = TitledEncrypted(std::string("titled-") + c.name + ".pdf", c.key);
    const DWORD object = create();
    ASSERT_TRUE(open(object, file.path.c_str(), ""));
    if (c.rc4) {
      ASSERT_NE(file.objectNumber, 0u);
      std::string bytes = file.titleBytes;
      // In RC4 documents the key depends on the object and generation number, so it has to be
      // chosen before encrypt, which takes neither.
      ASSERT_TRUE(setObject(object, file.objectNumber, 0));
      ASSERT_TRUE(encrypt(object, bytes.data(), static_cast<DWORD>(bytes.size())));
      EXPECT_EQ(bytes, "Hello, kit");
      // RC4 combines the data with a key stream by XOR, so applying it twice restores the input.
      // This works only if the key stream starts afresh with the second call, without another
      // setObject.
      ASSERT_TRUE(encrypt(object, bytes.data(), static_cast<DWORD>(bytes.size())));
      EXPECT_EQ(bytes, file.titleBytes) << "the same call turns plain text back";
      EXPECT_FALSE(setObject(object, 0, 0)) << "object 0 has no key";
    } else {
      char bytes[4] = {'a', 'b', 'c', 'd'};
      // The document is open, but this interface offers keys for RC4 alone; with AES or no
      // encryption both calls must refuse and leave the buffer as it was.
      EXPECT_FALSE(setObject(object, 3, 0));
      EXPECT_FALSE(encrypt(object, bytes, sizeof bytes)) << "no key is current";
      EXPECT_EQ(std::string(bytes, 4), "abcd");
    }
    EXPECT_TRUE(close(object));
    EXPECT_FALSE(setObject(object, 1, 0)) << "a closed document has no keys";
    destroy(object);
    char byte = 'x';
    // The number is stale now; both entries must refuse it instead of reaching for the freed
    // object.
    EXPECT_FALSE(setObject(object, 1, 0));
    EXPECT_FALSE(encrypt(object, &byte, 1));
  }
}

// Decryption for every method qpdf writes: the title of each file reads back as written; a
// plain file, a damaged AES string and an unknown object are refused with the bytes unchanged.
TEST_F(PdfSecure, DecryptionReadsRc4AndAesStringsAndRefusesWhatDoesNotDecrypt) {
  const auto decrypt = reinterpret_cast<PdfSecureDecryptFn>(Entry("_PdfSecureDecrypt@24"));
  ASSERT_TRUE(decrypt);
  struct Case {
    const char* name;
    const char* key;
    bool encrypted;
  };
  const Case kCases[] = {{"RC4-40", "40", true},
                         {"RC4-128", "128", true},
                         {"AES-128", "aes128", true},
                         {"AES-256", "256", true},
                         {"not encrypted", "", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TitledFile file = TitledEncrypted(std::string("decrypt-") + c.name + ".pdf", c.key);
    const DWORD object = create();
    ASSERT_TRUE(open(object, file.path.c_str(), ""));
    ASSERT_NE(file.objectNumber, 0u);
    std::string bytes = file.titleBytes;
    // Goes in as the cipher text's length and comes back as the plain text's. An AES string starts
    // with a 16-byte IV and is padded to whole blocks, so the 10 characters of the title arrive as
    // 32 bytes and leave as 10; with RC4 both are 10.
    DWORD length = static_cast<DWORD>(bytes.size());
    EXPECT_EQ(decrypt(object, file.objectNumber, 0, kPdfKitString, bytes.data(), &length), c.encrypted ? TRUE : FALSE);
    if (c.encrypted) {
      // Decryption works in place and the buffer keeps its old size, so what lies behind the new
      // length is not compared.
      EXPECT_EQ(bytes.substr(0, length), "Hello, kit");
    } else {
      EXPECT_EQ(bytes, file.titleBytes);
    }
    // Picks the AES cases, "aes128" and "256". RC4 is a stream cipher and has no block length to
    // violate.
    if (std::string(c.key).find("aes") != std::string::npos || std::string(c.key) == "256") {
      // Cut by one byte, the cipher text is no whole number of blocks.
      std::string cut = file.titleBytes.substr(0, file.titleBytes.size() - 1);
      DWORD cutLength = static_cast<DWORD>(cut.size());
      EXPECT_FALSE(decrypt(object, file.objectNumber, 0, kPdfKitString, cut.data(), &cutLength));
      // A refusal must leave both the length and the buffer untouched, so a caller can still use
      // the cipher text.
      EXPECT_EQ(cutLength, cut.size());
      EXPECT_EQ(cut, file.titleBytes.substr(0, cut.size()));
    }
    destroy(object);
    DWORD one = 1;
    EXPECT_FALSE(decrypt(object, 1, 0, kPdfKitString, bytes.data(), &one)) << "a destroyed object";
  }
}

// A file whose cross-reference offsets are wrong opens and reads (qpdf repairs it in memory),
// but every signing entry refuses it with the kit's code for it; the same page as written is
// taken.
TEST_F(PdfSecure, SigningEntriesRefuseAFileWhoseOffsetsAreWrong) {
  using Attach = BOOL (*)(DWORD, DWORD);
  const auto createSignature = reinterpret_cast<DWORD (*)()>(Entry("_PdfSignatureCreateObject@0"));
  const auto destroySignature = reinterpret_cast<void (*)(DWORD)>(Entry("_PdfSignatureDestroyObject@4"));
  const auto signatureCount = reinterpret_cast<int (*)(DWORD)>(Entry("_PdfSecureGetSignatureCount@4"));
  const Attach attach[] = {reinterpret_cast<Attach>(Entry("_PdfSecureAddSignature@8")),
                           reinterpret_cast<Attach>(Entry("_PdfSecureAddSignatureField@8")),
                           reinterpret_cast<Attach>(Entry("_PdfSecureAddTimeStampSignature@8"))};
  ASSERT_TRUE(createSignature && destroySignature && signatureCount && attach[0] && attach[1] && attach[2]);
  const std::string good = qem::testing::OnePagePdf();
  std::vector<qem::testing::WrongOffsetsPdf> cases = qem::testing::WithWrongOffsets(good);
  cases.push_back({"as written", good});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case holds the unchanged page and serves as the control: without it, entries that
    // refuse everything would pass.
    const bool wrong = c.bytes != good;
    const std::string path = qem::testing::TempPath("offsets.pdf");
    qem::testing::WriteWholeFile(path, c.bytes);
    const DWORD object = create();
    ASSERT_TRUE(open(object, path.c_str(), ""));
    EXPECT_EQ(signatureCount(object), 0) << "the document reads";
    const DWORD signature = createSignature();
    for (const Attach entry : attach) {
      EXPECT_EQ(entry(object, signature), wrong ? FALSE : TRUE);
      // Checked after each entry, since the code must also be 0 after a call that succeeded.
      EXPECT_EQ(errorCode(object), wrong ? kPdfKitDamaged : 0);
    }
    destroySignature(signature);
    destroy(object);
  }
}

// A page tree that contains itself gets no signature, field or time stamp from the kit.
TEST_F(PdfSecure, SigningEntriesRefuseAPageTreeThatContainsItself) {
  using Attach = BOOL (*)(DWORD, DWORD);
  const auto createSignature = reinterpret_cast<DWORD (*)()>(Entry("_PdfSignatureCreateObject@0"));
  const auto destroySignature = reinterpret_cast<void (*)(DWORD)>(Entry("_PdfSignatureDestroyObject@4"));
  const Attach attach[] = {reinterpret_cast<Attach>(Entry("_PdfSecureAddSignature@8")),
                           reinterpret_cast<Attach>(Entry("_PdfSecureAddSignatureField@8")),
                           reinterpret_cast<Attach>(Entry("_PdfSecureAddTimeStampSignature@8"))};
  ASSERT_TRUE(createSignature && destroySignature && attach[0] && attach[1] && attach[2]);
  for (const auto& c : qem::testing::LoopingPageTrees()) {
    SCOPED_TRACE(c.name);
    const std::string path = qem::testing::TempPath("page-loop.pdf");
    qem::testing::WriteWholeFile(path, c.bytes);
    const DWORD object = create();
    // Opening succeeds despite the loop; the refusal is expected from the signing entries, with a
    // code of its own.
    ASSERT_TRUE(open(object, path.c_str(), ""));
    const DWORD signature = createSignature();
    for (const Attach entry : attach) {
      EXPECT_EQ(entry(object, signature), FALSE);
      EXPECT_EQ(errorCode(object), kPdfKitPageTreeLoop);
    }
    destroySignature(signature);
    destroy(object);
  }
}

TEST_F(PdfSecure, UnknownObjectsAreRefusedAndCounted) {
  const DWORD before = count();
  const DWORD a = create();
  const DWORD b = create();
  // Both objects are alive, so their numbers must differ.
  EXPECT_NE(a, b);
  EXPECT_EQ(count(), before + 2);
  destroy(a);
  EXPECT_EQ(count(), before + 1);
  // The other object still lives, so this shows that the number itself is looked up, not just
  // whether objects exist.
  EXPECT_FALSE(open(a, "x.pdf", "")) << "a destroyed object";
  EXPECT_FALSE(close(a));
  // A live object with a null path: refused for the argument, not the object.
  EXPECT_FALSE(open(b, nullptr, ""));
  EXPECT_FALSE(open(0, "x.pdf", ""));
  // Destroying 0 must neither crash nor change the count, which the last check confirms.
  destroy(0);
  destroy(b);
  EXPECT_EQ(count(), before);
}

}  // namespace
