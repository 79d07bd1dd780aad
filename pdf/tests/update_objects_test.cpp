// Named objects of the update, names of new signature fields, and the widget linked into the
// page and the form: the changed objects written as an update that qpdf accepts.
#include <gtest/gtest.h>

#include "pdf/writer/compiler.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/document/indirect_object.h"
#include "pdf/syntax/item.h"
#include "pdf/tests/pdf_test_support.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using qem::pdf::test::ClassicPdf;
using qem::pdf::test::WriteTempPdf;

// A classic document whose objects are padded up to /Size 40 with null objects.
std::string DocumentOfSize40(const std::string& catalog, const std::vector<std::string>& more) {
  std::vector<std::string> objects = {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
  objects.insert(objects.end(), more.begin(), more.end());
  while (objects.size() < 39) objects.push_back("null");
  return ClassicPdf(objects);
}

TEST(PdfUpdateObjects, NamedObjectsFollowTheSize) {
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(WriteTempPdf("size40.pdf", DocumentOfSize40("<< /Type /Catalog /Pages 2 0 R >>", {})).c_str()));
  EXPECT_EQ(doc.GetNamedObjectNumber("annot_obj"), 40);
  EXPECT_EQ(doc.GetNamedObjectNumber("sig_obj"), 41);
  EXPECT_EQ(doc.GetNamedObjectNumber("new_ap_obj"), 42);
  EXPECT_EQ(doc.GetNamedObjectNumber("annot_obj"), 40);
  EXPECT_EQ(doc.GetNamedObjectNumber(""), 0);

  CPDFDoc preset;
  ASSERT_TRUE(preset.Load(WriteTempPdf("size40b.pdf", DocumentOfSize40("<< /Type /Catalog /Pages 2 0 R >>", {})).c_str()));
  preset.SetNamedObjectNumber("new_encoding_obj", 7);
  EXPECT_EQ(preset.GetNamedObjectNumber("new_encoding_obj"), 7);
  EXPECT_EQ(preset.GetNamedObjectNumber("annot_obj"), 41);
  for (int i = 2; i < CPDFDoc::kMaxNamedObjects; ++i) preset.GetNamedObjectNumber(("name" + std::to_string(i)).c_str());
  EXPECT_EQ(preset.GetNamedObjectNumber("one too many"), 0);
}

TEST(PdfUpdateObjects, NewFieldNamesSkipEveryFieldsName) {
  const std::string signedValue = "/V << /Type /Sig /M (D:20141102101500) /Name (E) /Contents <3082aa00bb> >>";
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(WriteTempPdf("names.pdf",
                                    DocumentOfSize40("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] >> >>",
                                                     {"<< /FT /Sig /T (Unterschrift) " + signedValue + " >>",
                                                      "<< /FT /Sig /T (Unterschrift 1) " + signedValue + " >>",
                                                      "<< /FT /Sig /T (Unterschrift 2) >>"}))
                           .c_str()));
  EXPECT_EQ(doc.GetSignedFieldNames(), (std::vector<std::string>{"Unterschrift", "Unterschrift 1"}));
  // An unsigned field keeps its name too: two fields of one name would be one field to a reader.
  EXPECT_EQ(doc.NewSignatureFieldName(), "Unterschrift 3");

  CPDFDoc fresh;
  ASSERT_TRUE(fresh.Load(WriteTempPdf("fresh.pdf", DocumentOfSize40("<< /Type /Catalog /Pages 2 0 R >>", {})).c_str()));
  EXPECT_EQ(fresh.NewSignatureFieldName(), "Unterschrift");
}

// The update objects written as an update template over the document, compiled, and checked.
std::string WriteUpdate(CPDFDoc& doc, const std::string& input, qem::testing::TempFolder& folder, int size) {
  std::string tpl = "#include " + input + "\n";
  const CPDFitemList& objects = doc.GetUpdateObjects();
  for (int i = 0; i < objects.GetCount(); ++i) {
    CPDFvStringSink sink;
    objects.GetAt(i)->Write(sink);
    tpl += sink.Text() + "\n";
  }
  tpl += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R /Prev " +
         std::to_string(doc.GetStartxrefValues().back()) + " >>\n>>\n#output update.pdf\n";
  qem::testing::WriteWholeFile(folder.File("u.tpl"), tpl);
  CPDFcompiler compiler;
  compiler.templatePath = folder.File("u.tpl");
  EXPECT_TRUE(compiler.Compile());
  return folder.File("update.pdf");
}

TEST(PdfUpdateObjects, WidgetLinkedIntoPageAndFormPassesQpdf) {
  qem::testing::TempFolder folder("update-link");
  const std::string input = folder.File("in.pdf");
  qem::testing::WriteWholeFile(input, DocumentOfSize40("<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
                                                       {"<< /Fields [] /SigFlags 1 >>"}));
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(input.c_str()));
  ASSERT_TRUE(doc.AddFieldToAcroForm());
  ASSERT_TRUE(doc.AddWidgetToPage(1));
  ASSERT_TRUE(doc.AddWidgetToPage(1));  // already listed: nothing more
  EXPECT_EQ(doc.GetUpdateObjectCount(), 3);  // the form, the page's new /Annots, the page
  CPDFvDictionary* form = doc.AsDictionary(doc.LoadObject(4, 0));
  ASSERT_TRUE(form);
  EXPECT_EQ(form->GetInteger("/SigFlags"), 1);

  const std::string out = WriteUpdate(doc, input, folder, 42);
  std::string text = qem::testing::ReadWholeFile(out);
  EXPECT_NE(text.find("/Annots  41 0 R"), std::string::npos) << text;
  EXPECT_NE(text.find("<</Fields [ 40 0 R\r\n]"), std::string::npos) << text;
  const auto check = qem::testing::RunCommand({"qpdf", "--check", out});
  // The widget (object 40) comes with the signature's objects; a reference to it is null now.
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST(PdfUpdateObjects, AnnotsOfAnotherGenerationAndANewFieldsArray) {
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(WriteTempPdf("gen.pdf", ClassicPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << >> >>",
                                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                           "<< /Type /Page /Parent 2 0 R /Annots [4 1 R] >>"}))
                           .c_str()));
  EXPECT_EQ(doc.GetNamedObjectNumber("annot_obj"), 4);
  EXPECT_EQ(doc.GetNamedObjectNumber("other"), 5);
  EXPECT_TRUE(doc.AddWidgetToPage(1));
  EXPECT_EQ(doc.GetUpdateObjectCount(), 0);
  // The direct AcroForm lives in the catalog: a new /Fields object, and the catalog changes.
  ASSERT_TRUE(doc.AddFieldToAcroForm());
  EXPECT_EQ(doc.GetUpdateObjectCount(), 2);
  EXPECT_EQ(doc.GetUpdateObjects().GetAt(0)->ObjectNumber(), 6);
  EXPECT_EQ(doc.GetUpdateObjects().GetAt(1)->ObjectNumber(), 1);
}

}  // namespace
