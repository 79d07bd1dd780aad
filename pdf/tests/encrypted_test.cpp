// Encrypted documents opened through the PDF kit: empty and set user passwords with RC4 and AES,
// wrong passwords and unreadable headers leave no kit object, and nothing opens without the kit;
// strings read decrypted with the kit's object keys, new strings and streams written encrypted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/document/indirect_object.h"
#include "pdf/document/new_item.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/stream.h"
#include "pdf/document/string_value.h"
#include "pdf/kit/secure_api.h"
#include "pdf/tests/pdf_test_support.h"
#include "pdf/document/trailer.h"
#include "platform/pdfkit/pdf_secure.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using qem::pdf::test::FixturePath;

// Checks opening, reading and writing of encrypted documents against two outside witnesses: qpdf's
// output and the kit's own count of live objects. SetUp loads the kit through the shared
// CqemSecureApi instance before each test, and a failed load ends the test before its body runs.
// The test that unloads the kit therefore can't spoil the ones after it. The count belongs to the
// kit and not to a document, so tests keep one encrypted document open at a time and expect 1
// while it is open and 0 afterwards.
class PdfEncrypted : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CqemSecureApi::Instance().Load()); }
  // The function is looked up on each call, so no pointer outlives an Unload. If the lookup finds
  // nothing, the result is 0xFFFFFFFF, which fails a comparison with 0 as well as with 1;
  // returning 0 would pass as "nothing left open".
  static DWORD LiveKitObjects() {
    const auto count = reinterpret_cast<PdfSecureObjectCountFn>(CqemSecureApi::Instance().Lookup("PdfSecureObjectCount"));
    return count ? count() : 0xFFFFFFFFu;
  }
  // The header version qpdf reports.
  static double QpdfVersion(const std::string& path, const std::string& password) {
    const auto r = qem::testing::RunCommand({"qpdf", "--no-warn", "--password=" + password, "--json=2",
                                             "--json-key=qpdf", path});
    const auto at = r.output.find("\"pdfversion\": \"");
    // The searched text is 15 characters long, so the number starts at + 15, and three characters
    // such as "1.6" become 1.6. If qpdf printed no version, for instance after a wrong password,
    // the result is 0 and the caller's comparison fails.
    return at == std::string::npos ? 0 : std::stod(r.output.substr(at + 15, 3));
  }
};

TEST_F(PdfEncrypted, OpensWithTheUserPassword) {
  struct Case {
    const char* file;
    const char* password;
  };
  const Case kCases[] = {{"enc-rc4-40.pdf", ""},  {"enc-rc4-128.pdf", ""},          {"enc-aes-128.pdf", ""},
                         {"enc-aes-256.pdf", ""}, {"enc-rc4-128-user.pdf", "user-secret"},
                         {"enc-aes-256-user.pdf", "user-secret"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string path = FixturePath(c.file);
    CPDFDoc doc;
    ASSERT_TRUE(doc.OpenEncrypted(path.c_str(), c.password, 0));
    EXPECT_TRUE(doc.IsEncrypted());
    EXPECT_DOUBLE_EQ(doc.GetHeaderVersion(), QpdfVersion(path, c.password));
    EXPECT_EQ(doc.GetOpenedPath(), path);
    EXPECT_NE(doc.GetSecurityHandle(), 0u);
    EXPECT_EQ(doc.GetPageCount(), 3) << "the structure is read without decrypting";
    EXPECT_EQ(LiveKitObjects(), 1u);
    // Close is called explicitly so that the count and the handle can be checked while the
    // document variable still exists; release by the destructor has its own check in the next
    // test.
    doc.Close();
    EXPECT_EQ(LiveKitObjects(), 0u);
    EXPECT_EQ(doc.GetSecurityHandle(), 0u);
  }
  CPDFDoc plain;
  ASSERT_TRUE(plain.OpenEncrypted(FixturePath("classic.pdf").c_str(), "", 0));
  EXPECT_FALSE(plain.IsEncrypted());
}

TEST_F(PdfEncrypted, RefusalsLeaveNoKitObject) {
  // Five extra bytes move the header of an otherwise good file away from offset 0.
  const std::string junk = qem::testing::TempPath("junk-before-header.pdf");
  qem::testing::WriteWholeFile(junk, "junk\n" + qem::testing::ReadWholeFile(FixturePath("classic.pdf")));
  struct Case {
    const char* name;
    std::string path;
    const char* password;
  };
  const Case kCases[] = {
      {"wrong password", FixturePath("enc-aes-256-user.pdf"), "wrong"},
      {"password needed", FixturePath("enc-rc4-128-user.pdf"), ""},
      {"header the kit reads but we do not", junk, ""},
      {"version 2.0", FixturePath("header-2.0.pdf"), ""},
      {"missing file", FixturePath("missing.pdf"), ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CPDFDoc doc;
    EXPECT_FALSE(doc.OpenEncrypted(c.path.c_str(), c.password, 0));
    // These checks run while doc is still in scope, so a kit object left by the failed open can't
    // be hidden by the destructor.
    EXPECT_EQ(doc.GetSecurityHandle(), 0u);
    EXPECT_EQ(LiveKitObjects(), 0u);
    EXPECT_EQ(doc.GetOpenedPath(), "");
  }
  {
    // There is no Close in this block: only the end of the scope can take the count from 1 back to
    // 0.
    CPDFDoc doc;
    ASSERT_TRUE(doc.OpenEncrypted(FixturePath("enc-aes-128.pdf").c_str(), "", 0));
    EXPECT_EQ(LiveKitObjects(), 1u);
  }
  EXPECT_EQ(LiveKitObjects(), 0u) << "the document's destructor releases its kit object";
}

// The information dictionary (object 2 of the fixtures) and its /Producer as the file has it.
CPDFvString* ProducerOf(CPDFDoc& doc) {
  CPDFvObject* info = doc.LoadObject(2, 0);
  // A missing object, a value of another type or a missing entry all end in null, because
  // dynamic_cast of a null pointer is null too. Callers have to check the result before use.
  auto* dictionary = info ? dynamic_cast<CPDFvDictionary*>(info->GetValue()) : nullptr;
  return dictionary ? dynamic_cast<CPDFvString*>(dictionary->Get("/Producer")) : nullptr;
}

TEST_F(PdfEncrypted, StringsOfRc4AndAesFilesReadDecryptedOnceOnlyRc4FilesHaveKeysToWrite) {
  struct Case {
    const char* file;
    bool rc4;
  };
  const Case kCases[] = {
      {"enc-rc4-40.pdf", true}, {"enc-rc4-128.pdf", true}, {"enc-aes-128.pdf", false}, {"enc-aes-256.pdf", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    CPDFDoc doc;
    ASSERT_TRUE(doc.OpenEncrypted(FixturePath(c.file).c_str(), "", 0));
    EXPECT_EQ(doc.CanCipher(), c.rc4);
    CPDFvString* producer = ProducerOf(doc);
    ASSERT_NE(producer, nullptr);
    EXPECT_FALSE(producer->IsPlain()) << "cipher text until read";
    // Taken before the first GetDecodedText, while the string still holds cipher text. It is the
    // reference for the RC4 branch below: the same key over the same plain text gives the same
    // bytes, so writing after decryption has to reproduce this hex text.
    const std::string cipherHex = producer->GetWriteText();
    const std::string first = producer->GetDecodedText();
    EXPECT_TRUE(producer->IsPlain());
    // RC4 is its own inverse, so a second pass would turn the plain text back into cipher text.
    EXPECT_EQ(producer->GetDecodedText(), first) << "never decrypted twice";
    const auto shown = qem::testing::RunCommand({"qpdf", "--show-object=2", FixturePath(c.file)});
    const std::size_t at = shown.output.find("/Producer (");
    ASSERT_NE(at, std::string::npos) << shown.output;
    // "/Producer (" has 11 characters. With at = 20 and the closing parenthesis at 40, the text
    // starts at 31 and is 40 - 20 - 11 = 9 characters long. The first closing parenthesis ends it,
    // so the fixtures' producer must not contain one.
    EXPECT_EQ(first, shown.output.substr(at + 11, shown.output.find(')', at) - at - 11)) << "as qpdf decrypts it";
    if (c.rc4) {
      EXPECT_EQ(producer->GetWriteText(), cipherHex) << "written encrypted again, under its own key";
    } else {
      // Checked before the write as well, so that the failure noted afterwards can only come from
      // GetWriteText, whose result is not needed here.
      EXPECT_FALSE(doc.CipherFailed());
      producer->GetWriteText();
      EXPECT_TRUE(doc.CipherFailed()) << "a plain string that cannot be encrypted is noted";
    }
  }
}

// The form of a file whose objects lie in object streams, encrypted by qpdf with each method:
// the object streams decrypt and inflate, and the field names read as written.
TEST_F(PdfEncrypted, FieldsInsideObjectStreamsReadAsPlainTextForEveryMethod) {
  const std::vector<std::vector<std::string>> methods = {{"128", "--use-aes=n"}, {"128", "--use-aes=y"}, {"256"}};
  for (const auto& method : methods) {
    SCOPED_TRACE(method.back());
    const std::string path = qem::testing::TempPath("forms-encrypted.pdf");
    std::vector<std::string> args = {"qpdf", "--allow-weak-crypto", "--object-streams=preserve", "--encrypt", "",
                                     "owner-secret"};
    // The method goes right after the owner password, where qpdf expects the key length and its
    // options. The first round gives --encrypt "" owner-secret 128 --use-aes=n -- source target.
    args.insert(args.end(), method.begin(), method.end());
    args.insert(args.end(), {"--", FixturePath("forms-objstm.pdf"), path});
    const auto made = qem::testing::RunCommand(args);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Encryption covers strings and stream data but not dictionary names, so the type name can be
    // found in the raw bytes. Without this check the test could pass on a file that no longer has
    // object streams.
    ASSERT_NE(qem::testing::ReadWholeFile(path).find("/ObjStm"), std::string::npos) << "object streams kept";
    CPDFDoc doc;
    ASSERT_TRUE(doc.OpenEncrypted(path.c_str(), "", 0));
    CPDFvDictionary* catalog = doc.AsDictionary(doc.GetTrailer()->GetDictionary()->Get("/Root", true));
    CPDFvDictionary* form = catalog ? doc.AsDictionary(catalog->Get("/AcroForm", true)) : nullptr;
    CPDFvArray* fields = form ? doc.AsArray(form->Get("/Fields", true)) : nullptr;
    // A null from an earlier step carries through to here. Passing this check also proves that
    // form is not null, which the /DA check after the loop relies on.
    ASSERT_NE(fields, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < fields->GetCount(); ++i)
      if (CPDFvDictionary* field = doc.AsDictionary(fields->GetAt(i))) names.push_back(field->GetString("/T"));
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Signature1", "Agree"}));
    EXPECT_EQ(form->GetString("/DA"), "/Helv 0 Tf 0 g");
  }
}

TEST_F(PdfEncrypted, NewStringsAndStreamsOfAnEncryptedFileAreWrittenEncrypted) {
  CPDFDoc doc;
  ASSERT_TRUE(doc.OpenEncrypted(FixturePath("enc-rc4-128.pdf").c_str(), "", 0));
  doc.SetTempDir(qem::testing::TempPath("").c_str());
  auto* object = NewItem<CPDFvObject>(&doc);
  // Number and generation go into the RC4 key of an object, so they must match the arguments of
  // CipherBytes(40, 0, ...) below. The string is tied to them through its parents: string,
  // dictionary, object.
  object->ObjectNumber(40);
  object->Generation(0);
  auto* dictionary = NewItem<CPDFvDictionary>(&doc, object);
  object->SetValue(dictionary);
  CPDFvString* text = CPDFDoc::NewString("Erika (signed)", &doc, dictionary);
  dictionary->Add("/Name", text);
  std::string bytes = HexToBytes(text->GetWriteText());
  EXPECT_NE(bytes, "Erika (signed)");
  // CipherBytes changes the buffer in place. Applying RC4 with the same key again undoes it, so
  // the one call serves here as decryption.
  ASSERT_TRUE(doc.CipherBytes(40, 0, bytes));
  EXPECT_EQ(bytes, "Erika (signed)");
  text->SetEncryptable(false);
  EXPECT_EQ(HexToBytes(text->GetWriteText()), "Erika (signed)") << "the trailer's /ID stays as it is";

  struct StreamCase {
    const char* name;
    std::string data;
    std::string plain;
  };
  // In the second case data is hex text and plain the four bytes 00 ff 5c 28 it stands for. The
  // length 4 is given explicitly because the literal starts with a zero byte and would otherwise
  // make an empty string.
  const StreamCase kStreams[] = {{"text", "BT /F1 9 Tf (x) Tj ET", "BT /F1 9 Tf (x) Tj ET"},
                                 {"hex text", "<00ff5c28>", std::string("\0\xff\\(", 4)}};
  for (const StreamCase& c : kStreams) {
    SCOPED_TRACE(c.name);
    auto* streamObject = NewItem<CPDFvObject>(&doc);
    streamObject->ObjectNumber(41);
    streamObject->Generation(0);
    auto* stream = NewItem<CPDFvStream>(&doc, streamObject);
    streamObject->SetValue(stream);
    // The length is that of the plain bytes, 4 and not 10 for the hex case. RC4 keeps the length,
    // so it also fits the encrypted data.
    stream->GetDictionary()->Add("/Length", CPDFDoc::NewInteger(static_cast<int>(c.plain.size()), &doc, stream));
    stream->SetDataText(c.data.c_str());
    CPDFvStringSink sink;
    stream->Write(sink);
    const std::size_t include = sink.Text().find("#include ");
    ASSERT_NE(include, std::string::npos) << sink.Text();
    const std::size_t end = sink.Text().find('\n', include);
    // The sink gets a line naming a file instead of the data itself. "#include " is 9 characters:
    // with include = 30 and the line end at 50, the path starts at 39 and has 11 characters.
    std::string data = qem::testing::ReadWholeFile(sink.Text().substr(include + 9, end - include - 9));
    EXPECT_NE(data, c.plain);
    ASSERT_TRUE(doc.CipherBytes(41, 0, data));
    EXPECT_EQ(data, c.plain);
  }
  EXPECT_FALSE(doc.CipherFailed());
}

TEST_F(PdfEncrypted, NothingOpensWithoutTheKit) {
  CqemSecureApi::Instance().Unload();
  CPDFDoc doc;
  EXPECT_FALSE(doc.OpenEncrypted(FixturePath("enc-aes-128.pdf").c_str(), "", 0));
  EXPECT_EQ(doc.GetSecurityHandle(), 0u);
  // A failed load by name must not block the default load that follows, which also leaves the
  // shared instance loaded again.
  EXPECT_FALSE(CqemSecureApi::Instance().Load("NoSuchKit.dll"));
  EXPECT_TRUE(CqemSecureApi::Instance().Load());
}

}  // namespace
