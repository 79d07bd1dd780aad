// Creation modes, fillable signature fields, signature info texts, font objects of the update
// and the placement template with the document's overrides.
#include <gtest/gtest.h>

#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/document/indirect_object.h"
#include "pdf/tests/pdf_test_support.h"
#include "testing/files.h"

namespace {

using qem::pdf::test::ClassicPdf;
using qem::pdf::test::WriteTempPdf;

// The property's text, a name or a decimal number, and the bit set it has to give.
struct ModeCase {
  const char* value;
  int mode;
};

// Numbers may join several bits: "3" is 1 and 2, "12" is 4 and 8. An empty text sets none.
const ModeCase kModeCases[] = {
    {"SIGNCREATION_CREATEINVISIBLE", 1}, {"SIGNCREATION_FILLINVISIBLE", 2}, {"SIGNCREATION_CREATEVISIBLE", 4},
    {"SIGNCREATION_FILLVISIBLE", 8},     {"3", 3},                          {"12", 12},
    {"", 0},
};

TEST(PdfCreationMode, NamesAndBitSets) {
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(c.value);
    // Each row needs a document of its own, because a mode once read is kept.
    CPDFDoc doc;
    doc.SetProperty("SIG_CREATION_MODE", c.value);
    // For "12" this is false for 1 and 2 and true for 4 and 8. The single bits are asked first, so
    // HasCreationMode has to read the property by itself, without an earlier GetCreationMode.
    for (int bit : {1, 2, 4, 8}) EXPECT_EQ(doc.HasCreationMode(bit), (c.mode & bit) != 0) << bit;
    EXPECT_EQ(doc.GetCreationMode(), c.mode);
  }
  CPDFDoc doc;
  // 15 asks for all four bits while no property is set. This empty result is not kept, so the "4"
  // set afterwards still takes effect.
  EXPECT_FALSE(doc.HasCreationMode(15));
  doc.SetProperty("SIG_CREATION_MODE", "4");
  EXPECT_TRUE(doc.HasCreationMode(4));
  doc.SetProperty("SIG_CREATION_MODE", "1");  // read once it gave a mode
  EXPECT_FALSE(doc.HasCreationMode(1));
}

// A document with one page and the field dictionaries as objects 4, 5, ... in /Fields.
std::string FormPdf(const std::vector<std::string>& fields) {
  // Object n stands at index n - 1. The catalog's place is held by an empty text, as its /Fields
  // can only be written once the references are known.
  std::vector<std::string> objects = {"", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
  std::string refs;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    objects.push_back(fields[i]);
    // The first field is object 4, behind catalog, page tree and page; without fields the list is
    // written as an empty array.
    refs += std::to_string(4 + i) + " 0 R ";
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs + "] >> >>";
  return ClassicPdf(objects);
}

// An empty fieldName asks for no particular name. Where both flags are false, the field must be
// found in neither way.
struct FieldCase {
  const char* name;
  const char* field;
  const char* fieldName;
  bool invisible;
  bool visible;
};

// A /V alone does not make a field signed, its /Contents decides: five hex digits or all zeros
// leave it fillable. A name asked for rules out a field with another /T, but not one that has no
// /T.
const FieldCase kFieldCases[] = {
    {"empty rectangle, no value", "<< /FT /Sig /Rect [0 0 0 0] /P 3 0 R >>", "", true, false},
    {"a rectangle on the page", "<< /FT /Sig /Rect [10 10 110 50] /P 3 0 R >>", "", false, true},
    {"five hex digits are no signature", "<< /FT /Sig /Rect [0 0 0 0] /V << /Contents <30820> >> >>", "", true, false},
    {"a real signature, long", "<< /FT /Sig /Rect [0 0 0 0] /V << /Contents <308200aa0b> >> >>", "", false, false},
    {"the placeholder", "<< /FT /Sig /Rect [0 0 0 0] /V << /Contents <0000000000> >> >>", "", true, false},
    {"a text field", "<< /FT /Tx /Rect [0 0 0 0] >>", "", false, false},
    {"its name asked for", "<< /FT /Sig /T (Unterschrift) /Rect [0 0 0 0] >>", "Unterschrift", true, false},
    {"another name asked for", "<< /FT /Sig /T (Unterschrift) /Rect [0 0 0 0] >>", "Andere", false, false},
    {"a name asked for, none given", "<< /FT /Sig /Rect [0 0 0 0] >>", "Andere", true, false},
};

TEST(PdfSignatureFields, FillableFieldsByVisibilityNameAndValue) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.name);
    CPDFDoc doc;
    ASSERT_TRUE(doc.Load(WriteTempPdf("fields.pdf", FormPdf({c.field})).c_str()));
    doc.SetFieldName(c.fieldName);
    EXPECT_EQ(doc.FindFillableField(CPDFDoc::kFillInvisible) != nullptr, c.invisible);
    EXPECT_EQ(doc.FindFillableField(CPDFDoc::kFillVisible) != nullptr, c.visible);
    // Pages count from 1 and 0 means no field was found. The visible row names object 3 in /P, the
    // only page, hence 1.
    EXPECT_EQ(doc.FindFillableFieldPage(true), c.visible ? 1 : 0);
  }
}

// Object 4 is passed over, as its six hex digits already count as a signature. Object 5 is only a
// node with a kid, so the result is object 6, the field itself and not its parent.
TEST(PdfSignatureFields, TheFirstFillableFieldOfTheTreeAndNoFormAtAll) {
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(WriteTempPdf("tree.pdf", FormPdf({"<< /FT /Sig /Rect [0 0 0 0] /V << /Contents <308201> >> >>",
                                                          "<< /Kids [6 0 R] >>", "<< /FT /Sig /Rect [0 0 0 0] >>"}))
                           .c_str()));
  CPDFvObject* field = doc.FindFillableField(CPDFDoc::kFillInvisible);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->ObjectNumber(), 6);

  CPDFDoc plain;
  // This catalog has no /AcroForm and the page tree is empty; the searches must answer null and 0
  // rather than fail.
  ASSERT_TRUE(plain.Load(WriteTempPdf("plain.pdf", ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                  "<< /Type /Pages /Kids [] /Count 0 >>"}))
                             .c_str()));
  EXPECT_EQ(plain.FindFillableField(CPDFDoc::kFillVisible), nullptr);
  EXPECT_EQ(plain.FindFillableFieldPage(false), 0);
}

// Object 4 is a field, and its date and name lie one level down in /V. The date is turned round to
// day, month and year, the time and zone are dropped, and four blanks separate it from the name.
// Objects 5 and 6 have no /V, and lack a full date or a name as well; they give an empty text.
TEST(PdfSignatureFields, SignatureInfoText) {
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(
      WriteTempPdf("info.pdf", FormPdf({"<< /FT /Sig /V << /Type /Sig /M (D:20141102101500+01'00') /Name (Erika) >> >>",
                                        "<< /Type /Sig /M (D:2014) /Name (Erika) >>",
                                        "<< /Type /Sig /M (D:20141102101500) >>"}))
          .c_str()));
  EXPECT_EQ(doc.GetSignatureInfoText(doc.AsDictionary(doc.LoadObject(4, 0))), "02.11.2014    Erika");
  EXPECT_EQ(doc.GetSignatureInfoText(doc.AsDictionary(doc.LoadObject(5, 0))), "");
  EXPECT_EQ(doc.GetSignatureInfoText(doc.AsDictionary(doc.LoadObject(6, 0))), "");
  // A null dictionary is allowed, so the result of a failed lookup can be passed straight on.
  EXPECT_EQ(doc.GetSignatureInfoText(nullptr), "");
}

// The template joins two sources: width 50 comes from the file, height 33 only from the property.
// The document is loaded first because page -1 counts from the end and needs the number of pages.
TEST(PdfSignatureFields, TemplateFromTheVariableWithOverrides) {
  qem::testing::TempFolder folder("sign-template-doc");
  qem::testing::WriteWholeFile(folder.File("t.cfg"), "[global]\nvisible=true\npage=-1\nwidth=50\n[text]\nvisible=true\nline1=x\n");
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(WriteTempPdf("tpl.pdf", FormPdf({})).c_str()));
  doc.SetProperty("SIG_TEMPLATE_FILE", folder.File("t.cfg").c_str());
  doc.SetProperty("HEIGHT", "33");
  // The properties have to be set before this call, which takes in the file and the overrides;
  // SignTemplate then hands out the result.
  doc.GetSignTemplate();
  ASSERT_TRUE(doc.SignTemplate());
  EXPECT_EQ(doc.SignTemplate()->GetPage(), 1);  // -1 of one page
  EXPECT_EQ(doc.SignTemplate()->GetWidth(), 50);
  EXPECT_EQ(doc.SignTemplate()->GetHeight(), 33);
  EXPECT_TRUE(doc.SignTemplate()->IsTextVisible());

  CPDFDoc missing;
  missing.SetProperty("SIG_TEMPLATE_FILE", folder.File("none.cfg").c_str());
  missing.SetProperty("LEFT", "7");
  missing.GetSignTemplate();
  // A file that does not exist still leaves a template behind, one that is not visible, and the
  // overrides apply to it: LEFT arrives as 7.
  EXPECT_FALSE(missing.SignTemplate()->IsVisible());
  EXPECT_EQ(missing.SignTemplate()->GetLeft(), 7);
}

}  // namespace
