// Last-error codes of the form and widget steps: each broken catalog, form, field list, page or
// /Annots gives its own code and a false answer; the intact cases leave the code at 0.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/document/indirect_object.h"
#include "pdf/syntax/item_list.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/tests/pdf_test_support.h"

namespace {

using qem::pdf::test::ClassicPdf;
using qem::pdf::test::WriteTempPdf;

// Objects 2 and 3 are the page tree and its one page unless a case replaces them.
std::vector<std::string> FormCaseObjects(const std::string& catalog, const std::string& page, const std::string& extra) {
  // The position in the list gives the object number: catalog 1, page tree 2, page 3. A non-empty
  // extra therefore becomes object 4, which is what "/AcroForm 4 0 R" in a case refers to; with an
  // empty extra there is no object 4.
  std::vector<std::string> objects = {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page};
  if (!extra.empty()) objects.push_back(extra);
  return objects;
}

const std::string kPlainPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";

// Names the call a table row makes, so that calls with different signatures and result types can
// share one table; RunFormStep maps each value to its call.
enum class FormStep { AddToForm, AddWidget, FindPrepared, CreateInvisible, HasForm, CreateForm, ListSigned };

// One row: the bodies of the objects to build, the step to run on them, and the expected answer
// and code. Only AddWidget reads pageNo; the other rows carry 0.
struct FormErrorCase {
  const char* name;
  std::string catalog;
  std::string page;
  std::string extra;  // object 4
  FormStep step;
  int pageNo;
  bool answer;
  std::uint32_t code;
};

// Reduces each step to a bool: a found field counts as true, and so does a list of at least one
// signed field. False alone doesn't tell "nothing there" from "broken", which is why the test
// compares the error code as well.
bool RunFormStep(CPDFDoc& doc, FormStep step, int pageNo) {
  switch (step) {
    case FormStep::AddToForm: return doc.AddFieldToAcroForm();
    case FormStep::AddWidget: return doc.AddWidgetToPage(pageNo);
    case FormStep::FindPrepared: return doc.FindFillableField(CPDFDoc::kFillInvisible) != nullptr;
    case FormStep::CreateInvisible: return doc.CreateInvisibleWidget();
    case FormStep::HasForm: return doc.HasAcroForm();
    case FormStep::CreateForm: return doc.CreateAcroForm();
    case FormStep::ListSigned: {
      CPDFitemList signedFields;
      return doc.CollectSignedFields(signedFields) > 0;
    }
  }
  // Each enumerator returns inside the switch; this line only gives a result for a value outside
  // the enumeration.
  return false;
}

TEST(PdfFormErrorCodes, EachBrokenPartGivesItsCode) {
  using namespace qem::pdf;
  // Left open on purpose: each case adds its entries and the closing ">>". Rows with a broken
  // catalog use "[1 2]" instead.
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R ";
  // The same defect can give different codes depending on the step. A /Fields that is not an array
  // is kErrorFormMalformed when a field is added, but kErrorNoFieldList when a prepared field is
  // searched. A missing form is an error for adding, yet an ordinary false with kErrorNone for
  // searching and for the form test. A reference to object 9, which is never built, counts as no
  // form.
  const std::vector<FormErrorCase> cases = {
      {"form with fields", catalog + "/AcroForm << /Fields [] >> >>", kPlainPage, "", FormStep::AddToForm, 0, true, kErrorNone},
      {"form in its own object", catalog + "/AcroForm 4 0 R >>", kPlainPage, "<< /Fields [] >>", FormStep::AddToForm, 0, true, kErrorNone},
      {"no form", catalog + ">>", kPlainPage, "", FormStep::AddToForm, 0, false, kErrorNoForm},
      {"form not loadable", catalog + "/AcroForm 9 0 R >>", kPlainPage, "", FormStep::AddToForm, 0, false, kErrorNoForm},
      {"form not a dictionary", catalog + "/AcroForm [1 2] >>", kPlainPage, "", FormStep::AddToForm, 0, false, kErrorFormMalformed},
      {"fields not an array", catalog + "/AcroForm << /Fields 7 >> >>", kPlainPage, "", FormStep::AddToForm, 0, false, kErrorFormMalformed},
      // The list is still made (the signing module signs such a form); the driver reads the code.
      {"form without fields", catalog + "/AcroForm << >> >>", kPlainPage, "", FormStep::AddToForm, 0, true, kErrorNoFieldList},
      {"catalog not a dictionary", "[1 2]", kPlainPage, "", FormStep::AddToForm, 0, false, kErrorNoCatalog},
      {"widget on page 1", catalog + ">>", kPlainPage, "", FormStep::AddWidget, 1, true, kErrorNone},
      // A page beyond the count falls back to page 1 without leaving a code.
      {"widget on page 5 of 1", catalog + ">>", kPlainPage, "", FormStep::AddWidget, 5, true, kErrorNone},
      {"annots not an array", catalog + ">>", "<< /Type /Page /Parent 2 0 R /Annots 12 >>", "", FormStep::AddWidget, 1, false, kErrorBadArgument},
      {"no page at all", "<< /Type /Catalog /Pages 2 0 R >>", "null", "", FormStep::AddWidget, 1, false, kErrorPageNotFound},
      {"prepared field searched, form without fields", catalog + "/AcroForm << /SigFlags 3 >> >>", kPlainPage, "", FormStep::FindPrepared, 0, false, kErrorNoFieldList},
      {"prepared field searched, fields not an array", catalog + "/AcroForm << /Fields (x) >> >>", kPlainPage, "", FormStep::FindPrepared, 0, false, kErrorNoFieldList},
      {"prepared field searched, no form", catalog + ">>", kPlainPage, "", FormStep::FindPrepared, 0, false, kErrorNone},
      {"prepared field searched, no catalog", "[1 2]", kPlainPage, "", FormStep::FindPrepared, 0, false, kErrorNoCatalog},
      {"invisible field on page 1", catalog + ">>", kPlainPage, "", FormStep::CreateInvisible, 0, true, kErrorNone},
      {"form test, no catalog", "[1 2]", kPlainPage, "", FormStep::HasForm, 0, false, kErrorNoCatalog},
      {"form test, no form", catalog + ">>", kPlainPage, "", FormStep::HasForm, 0, false, kErrorNone},
      {"form created, no catalog", "[1 2]", kPlainPage, "", FormStep::CreateForm, 0, false, kErrorNoCatalog},
      {"signed fields listed, no catalog", "[1 2]", kPlainPage, "", FormStep::ListSigned, 0, false, kErrorNoCatalog},
      {"signed fields listed, none signed", catalog + "/AcroForm << /Fields [] >> >>", kPlainPage, "", FormStep::ListSigned, 0, false, kErrorNone},
  };
  for (const FormErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> objects = FormCaseObjects(c.catalog, c.page, c.extra);
    // With "null" as object 3 the page tree has to be emptied too; otherwise /Kids would still
    // name that object and /Count would still claim one page.
    if (c.page == "null") objects[1] = "<< /Type /Pages /Kids [] /Count 0 >>";
    CPDFDoc doc;
    ASSERT_TRUE(doc.Load(WriteTempPdf("form-code.pdf", ClassicPdf(objects)).c_str()));
    // Loading must leave no code behind, so that the code read after the step belongs to the step.
    // Each case also gets its own document, because a code stays until it is overwritten or
    // cleared.
    ASSERT_EQ(doc.GetLastErrorCode(), kErrorNone);
    EXPECT_EQ(RunFormStep(doc, c.step, c.pageNo), c.answer);
    EXPECT_EQ(doc.GetLastErrorCode(), c.code);
  }
}

TEST(PdfFormErrorCodes, NewFieldsWithoutAnyPageGivePageNotFound) {
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(WriteTempPdf("no-pages.pdf", ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                "<< /Type /Pages /Kids [] /Count 0 >>"}))
                           .c_str()));
  EXPECT_FALSE(doc.CreateInvisibleWidget());
  EXPECT_EQ(doc.GetLastErrorCode(), qem::pdf::kErrorPageNotFound);
  // A second document is needed: on the first one the code is already set, and the check would
  // pass even if CreateVisibleWidget set none.
  CPDFDoc visible;
  ASSERT_TRUE(visible.Load(WriteTempPdf("no-pages2.pdf", ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                     "<< /Type /Pages /Kids [] /Count 0 >>"}))
                               .c_str()));
  EXPECT_FALSE(visible.CreateVisibleWidget());
  EXPECT_EQ(visible.GetLastErrorCode(), qem::pdf::kErrorPageNotFound);
}

TEST(PdfFormErrorCodes, AFailureStaysThroughLaterSuccesses) {
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(WriteTempPdf("stays.pdf", ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kPlainPage}))
                           .c_str()));
  // The order matters: the failure comes first, then a success on the same document, and the code
  // must still be that of the failure. A nonzero code thus says that some earlier step failed, not
  // that the last one did; to judge a single step, clear the code before it.
  EXPECT_FALSE(doc.AddFieldToAcroForm());
  EXPECT_TRUE(doc.AddWidgetToPage(1));
  EXPECT_EQ(doc.GetLastErrorCode(), qem::pdf::kErrorNoForm);
}

// The lookups of the second table. Unlike the form steps they have no common answer, so each
// result is checked in the test's own switch.
enum class LookupStep { Encrypted, InfoOfPage, InfoOfField, LeavesOfNull, PageOfNull, FirstPage, WriteValue, WriteObject };

// With load false the document stays as constructed and kids is not used. There is no field for
// the expected answer, since it follows from the step, or for FirstPage from the code.
struct LookupErrorCase {
  const char* name;
  std::string kids;  // the page tree's /Kids
  bool load;
  LookupStep step;
  std::uint32_t code;
};

// Lookups handed nothing, or a thing of the wrong kind, answer the bad-argument code; the same
// lookups on sound items leave the code at 0.
TEST(PdfFormErrorCodes, LookupsOfNothingOrTheWrongKindGiveTheBadArgumentCode) {
  using namespace qem::pdf;
  const std::vector<LookupErrorCase> cases = {
      {"encryption test without a document", "[3 0 R]", false, LookupStep::Encrypted, kErrorBadArgument},
      {"encryption test of a loaded document", "[3 0 R]", true, LookupStep::Encrypted, kErrorNone},
      {"signature text of a page", "[3 0 R]", true, LookupStep::InfoOfPage, kErrorBadArgument},
      {"signature text of an unsigned signature field", "[3 0 R]", true, LookupStep::InfoOfField, kErrorNone},
      {"field leaves of nothing", "[3 0 R]", true, LookupStep::LeavesOfNull, kErrorBadArgument},
      {"page of no field", "[3 0 R]", true, LookupStep::PageOfNull, kErrorBadArgument},
      {"a page written in place in /Kids", "[<< /Type /Page /Parent 2 0 R >>]", true, LookupStep::FirstPage,
       kErrorBadArgument},
      {"a kid that names no object", "[9 0 R]", true, LookupStep::FirstPage, kErrorBadArgument},
      {"a kid that names the page", "[3 0 R]", true, LookupStep::FirstPage, kErrorNone},
      {"a dictionary given as an object to write", "[3 0 R]", true, LookupStep::WriteValue, kErrorBadArgument},
      {"an object to write", "[3 0 R]", true, LookupStep::WriteObject, kErrorNone},
  };
  for (const LookupErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    CPDFDoc doc;
    if (c.load) {
      // Only /Kids varies, while /Count stays 1, so the tree claims a page even where the kid is
      // unusable. Objects 1 to 4 exist, which leaves "9 0 R" pointing at nothing. Object 4 is a
      // signature field without /V, that is, an unsigned one.
      const std::vector<std::string> objects = {
          "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids " + c.kids + " /Count 1 >>", kPlainPage,
          "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) /Rect [0 0 0 0] /P 3 0 R >>"};
      ASSERT_TRUE(doc.Load(WriteTempPdf("lookup-code.pdf", ClassicPdf(objects)).c_str()));
    }
    // Clears whatever was set up to here, including on the document that was never loaded, so that
    // the final comparison sees the lookup alone.
    doc.SetLastErrorCode(kErrorNone);
    switch (c.step) {
      case LookupStep::Encrypted: EXPECT_FALSE(doc.IsEncrypted()); break;
      // The page and the unsigned field below both answer with an empty text; only the code tells
      // a wrong kind of dictionary from a field that has no signature yet.
      case LookupStep::InfoOfPage: EXPECT_EQ(doc.GetSignatureInfoText(doc.AsDictionary(doc.LoadObject(3, 0))), ""); break;
      case LookupStep::InfoOfField: EXPECT_EQ(doc.GetSignatureInfoText(doc.AsDictionary(doc.LoadObject(4, 0))), ""); break;
      case LookupStep::LeavesOfNull: {
        CPDFitemList leaves;
        doc.CollectFieldLeaves(nullptr, leaves);
        // The list must stay empty as well: a null field adds no leaves besides setting the code.
        EXPECT_EQ(leaves.GetCount(), 0);
        break;
      }
      case LookupStep::PageOfNull: EXPECT_EQ(doc.GetFieldPageNumber(nullptr), 0); break;
      // The one step whose answer depends on the row: a page is expected exactly where the code is
      // kErrorNone.
      case LookupStep::FirstPage: EXPECT_EQ(doc.GetPageObject(1) != nullptr, c.code == kErrorNone); break;
      // Hands over the page's dictionary, while the next step hands over the indirect object that
      // holds it. Only the latter has an object number to be written under. Neither result is
      // looked at, so the code is the only evidence.
      case LookupStep::WriteValue: doc.AddUpdateObject(doc.AsDictionary(doc.LoadObject(3, 0))); break;
      case LookupStep::WriteObject: doc.AddUpdateObject(doc.LoadObject(3, 0)); break;
    }
    // On a mismatch the code is also printed in hexadecimal.
    EXPECT_EQ(doc.GetLastErrorCode(), c.code) << std::hex << doc.GetLastErrorCode();
  }
}

}  // namespace
