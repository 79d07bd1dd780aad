// The value model: how values write themselves (also under a decimal-comma locale), string
// escapes, numbers taken from the parent chain, dictionary look-ups, pools and lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/document/indirect_object.h"
#include "pdf/syntax/item_list.h"
#include "pdf/syntax/item_pool.h"
#include "pdf/syntax/named_props.h"
#include "pdf/document/new_item.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/string_value.h"
#include "pdf/tests/pdf_test_support.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"

namespace {

using qem::pdf::test::BytesDocument;

// A fresh sink for each call means the text holds this one item and nothing written before it, so
// callers can compare whole strings, trailing spaces and line ends included.
std::string Written(CPDFvItem* item) {
  CPDFvStringSink sink;
  item->Write(sink);
  return sink.Text();
}

TEST(PdfValues, WriteTheirExactTexts) {
  CPDFDoc doc;
  auto* page = NewItem<CPDFvDictionary>(&doc, nullptr);
  page->Add("/Type", CPDFDoc::NewName("/Page", &doc, page));
  page->Add("/Parent", CPDFDoc::NewReference(3, 0, &doc));
  auto* array = NewItem<CPDFvArray>(&doc, nullptr);
  array->Add(CPDFDoc::NewInteger(1, &doc, array));
  array->Add(CPDFDoc::NewInteger(2, &doc, array));
  array->Add(CPDFDoc::NewReference(4, 0, &doc));
  auto* object = NewItem<CPDFvObject>(&doc);
  object->ObjectNumber(5);
  object->SetValue(CPDFDoc::NewBoolean(true, &doc, object));

  struct Case {
    const char* name;
    CPDFvItem* item;
    const char* text;
  };
  // Separators belong to the values, not to the container. An integer ends in a space (-7 gives
  // "-7 ") and a reference brings its own leading space, so the array shows one space between 1
  // and 2 but two before 4 0 R. A change to either spacing shows up in the container rows as well.
  const Case kCases[] = {
      {"dictionary", page, "<</Type /Page\n/Parent  3 0 R\n>>\n"},
      {"array", array, "[1 2  4 0 R\n]\n"},
      {"empty array", NewItem<CPDFvArray>(&doc, nullptr), "[]\n"},
      {"empty dictionary", NewItem<CPDFvDictionary>(&doc, nullptr), "<<>>\n"},
      {"false", CPDFDoc::NewBoolean(false, &doc, nullptr), "false\n"},
      {"null", NewItem<PDFvNull>(&doc, nullptr), "null"},
      {"literal string in hex", CPDFDoc::NewString("ab", &doc, nullptr), "<6162>\n"},
      {"negative integer", CPDFDoc::NewInteger(-7, &doc, nullptr), "-7 "},
      {"object", object, "\n5 0 obj\ntrue\nendobj\n"},
      {"inclusion", CPDFDoc::NewFileInclude("/tmp/x.bin", &doc, nullptr), "\n#include /tmp/x.bin\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written(c.item), c.text);
  }
}

TEST(PdfValues, RealIsWrittenWithAPointUnderADecimalCommaLocale) {
  CPDFDoc doc;
  CPDFvNumeric* real = CPDFDoc::NewReal(2.5, &doc, nullptr);
  qem::testing::ProcessLocale locale("de_DE.UTF-8");
  ASSERT_TRUE(locale.Active());
  char probe[16];
  // The probe shows that printf really writes a comma under this locale. Without it the point in
  // the next expectation would also appear under the C locale and prove nothing.
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  ASSERT_STREQ(probe, "2,5") << "the locale does not write a decimal comma";
  // Reals carry four decimals and, like integers, a closing space.
  EXPECT_EQ(Written(real), "2.5000 ");
  EXPECT_EQ(real->GetInteger(), 2);
  EXPECT_FALSE(real->IsInteger());
}

TEST(PdfValues, StringEscapesAndHexDigits) {
  CPDFDoc doc;
  struct Case {
    const char* name;
    std::string literal;
    std::string bytes;
  };
  // Octal escapes take up to three digits: \101 is 65, 'A', \061 is 49, '1', and the 0 after it is
  // a plain character, giving "A10". \477 would be 319, more than a byte holds, so the value stops
  // at the "a" before it.
  const Case kCases[] = {
      {"escaped parenthesis", "a\\(b", "a(b"},
      {"unknown escape ends the value", "ab\\x", "ab"},
      {"backslash at the end", "ab\\", "ab"},
      {"control escapes", "\\b\\f\\n\\r\\t\\\\", "\b\f\n\r\t\\"},
      {"octal", "\\101\\0610", "A10"},
      {"octal out of range ends", "a\\477", "a"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CPDFvString* s = CPDFDoc::NewString(c.literal.c_str(), &doc, nullptr);
    EXPECT_EQ(s->GetText(), c.bytes);
    EXPECT_TRUE(s->IsLiteral());
  }
  // A lone hex digit counts as the high half of its byte, so <4> yields 0x40. Parse answers the
  // length consumed with both brackets, here 3.
  BytesDocument bytes("<4>");
  auto* hex = NewItem<CPDFvString>(&bytes.doc(), nullptr);
  EXPECT_EQ(hex->Parse(0, bytes.file()), 3);
  EXPECT_EQ(hex->GetText(), std::string("\x40", 1));
  EXPECT_FALSE(hex->IsLiteral());
}

TEST(PdfValues, NumbersComeFromTheEnclosingObject) {
  CPDFDoc doc;
  auto* object = NewItem<CPDFvObject>(&doc);
  object->ObjectNumber(12);
  object->Generation(3);
  // The name hangs under the dictionary and the dictionary under the object, so the numbers 12 and
  // 3 have to climb two levels to reach the name.
  auto* dictionary = NewItem<CPDFvDictionary>(&doc, object);
  CPDFvName* name = CPDFDoc::NewName("/X", &doc, dictionary);
  EXPECT_EQ(name->ObjectNumber(), 12);
  EXPECT_EQ(name->Generation(), 3);
  name->ObjectNumber(0);  // 0 leaves the number
  EXPECT_EQ(name->ObjectNumber(), 12);
  EXPECT_EQ(name->GetParent(), dictionary);
}

TEST(PdfValues, NumberCallsAnswerTheNumbersBeforeTheirChange) {
  CPDFDoc doc;
  auto* object = NewItem<CPDFvObject>(&doc);
  object->ObjectNumber(12);
  auto* dictionary = NewItem<CPDFvDictionary>(&doc, object);
  // Inside object 12 0: 12 and 0 are read, and the value keeps them as its own.
  EXPECT_EQ(dictionary->ObjectNumber(), 12);
  EXPECT_EQ(dictionary->Generation(), 0);
  // The dictionary took 12 as its own when it was asked above, so this renumbering no longer
  // reaches it. Code that renumbers an object has to do so before its values are asked for their
  // numbers.
  object->ObjectNumber(30);
  EXPECT_EQ(dictionary->ObjectNumber(), 12) << "a number once taken over stays";

  // Both calls answer the old value and then apply the argument, but their limits differ.
  // ObjectNumber takes only positive arguments, so 0 and -3 leave 7 alone. Generation takes 0 as
  // well, because 0 is a valid generation, and leaves its value only for a negative argument: 0 on
  // 3 answers 3 and stores 0.
  struct NumberCallCase {
    const char* name;
    int number, generation;  // the item's before the call
    bool callsGeneration;
    int argument;
    int answer, numberAfter, generationAfter;
  };
  const NumberCallCase cases[] = {
      {"number 0 on 7", 7, 0, false, 0, 7, 7, 0},
      {"number 5 on 7", 7, 0, false, 5, 7, 5, 0},
      {"number -3 on 7", 7, 0, false, -3, 7, 7, 0},
      {"generation 0 on 3", 7, 3, true, 0, 3, 7, 0},
      {"generation 4 on 3", 7, 3, true, 4, 3, 7, 4},
      {"generation -1 on 3", 7, 3, true, -1, 3, 7, 3},
      {"top-level without numbers", 0, 0, true, -1, 0, 0, 0},
  };
  for (const NumberCallCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* item = NewItem<CPDFvObject>(&doc);
    item->ObjectNumber(c.number);
    item->Generation(c.generation);
    EXPECT_EQ(c.callsGeneration ? item->Generation(c.argument) : item->ObjectNumber(c.argument), c.answer);
    EXPECT_EQ(item->ObjectNumber(), c.numberAfter);
    EXPECT_EQ(item->Generation(), c.generationAfter);
  }
}

TEST(PdfValues, DictionaryLookupsResolveReferences) {
  // Object 12 holds 42; the dictionary refers to it and holds a name.
  const std::string file = "12 0 obj\n42\nendobj\n";
  BytesDocument bytes(file);
  CPDFDoc& doc = bytes.doc();
  auto* target = NewItem<CPDFvObject>(&doc);
  // The object's number is not set by hand: it comes from the parsed text "12 0 obj".
  ASSERT_GT(target->Parse(0, bytes.file()), 0);
  // Registration files the object under the number just parsed, so it has to follow Parse; the
  // reference in /N is looked up by that number.
  doc.RegisterObject(target);
  auto* d = NewItem<CPDFvDictionary>(&doc, nullptr);
  d->Add("/N", CPDFDoc::NewReference(12, 0, &doc));
  d->Add("/Name", CPDFDoc::NewName("/Value", &doc, d));
  d->Add("/S", CPDFDoc::NewString("text", &doc, d));
  d->Add("/Missing", CPDFDoc::NewReference(99, 0, &doc));
  EXPECT_EQ(d->GetInteger("/N"), 42);
  // A value of another type reads as 0 instead of failing, so a caller can't tell a name from a
  // stored 0 by this call alone.
  EXPECT_EQ(d->GetInteger("/Name"), 0);
  EXPECT_EQ(d->GetName("/Name"), "/Value");
  EXPECT_EQ(d->GetString("/S"), "text");
  EXPECT_EQ(d->GetHexString("/S"), "74657874");
  // With true the reference is followed, and object 99 does not exist, so the answer is null. With
  // false the caller gets the reference item itself, which is there whether or not its target is.
  EXPECT_EQ(d->Get("/Missing", true), nullptr);
  EXPECT_NE(d->Get("/Missing", false), nullptr);
  EXPECT_EQ(d->Get("/n"), nullptr) << "keys are case-sensitive";
  EXPECT_EQ(d->GetKeyAt(9), "");
  EXPECT_EQ(d->GetValueAt(-1), nullptr);

  auto* other = NewItem<CPDFvDictionary>(&doc, nullptr);
  CPDFvName* mine = CPDFDoc::NewName("/Mine", &doc, other);
  other->Add("/Name", mine);
  other->Add("/Extra", CPDFDoc::NewInteger(7, &doc, other));
  d->Merge(*other);
  EXPECT_EQ(d->GetName("/Name"), "/Value") << "Merge never replaces a key";
  EXPECT_EQ(d->GetInteger("/Extra"), 7);
  // Four keys were added to d and Merge brings only /Extra; the clashing /Name adds no second
  // entry.
  EXPECT_EQ(d->GetCount(), 5);
}

// A value that notes its serial number when deleted.
class Recorder final : public CPDFvItem {
 public:
  Recorder(CPDFDoc* doc, std::vector<int>* log) : CPDFvItem(PDF_ITEM_NULL, doc, nullptr), m_log(log) {}
  // The serial number can still be read here because the base part of an object is destroyed after
  // this body has run.
  ~Recorder() override { m_log->push_back(SerialNumber()); }
  PDFoffset ParseText(std::string_view) override { return 0; }
  PDFoffset Parse(PDFoffset, CPDFvFile*) override { return 0; }
  void Write(CPDFvSink&) override {}

 private:
  // Borrowed: the vector must outlive every Recorder that points to it.
  std::vector<int>* m_log;
};

TEST(PdfValues, PoolDeletesNewestFirstAndListsOwnNothing) {
  // Both vectors stand outside the inner block because the recorders still write to the log while
  // the document is being cleared or destroyed.
  std::vector<int> deleted;
  std::vector<int> created;
  {
    CPDFDoc doc;
    CPDFitemList list;
    for (int i = 0; i < 3; ++i) {
      auto* r = NewItem<Recorder>(&doc, &deleted);
      created.push_back(r->SerialNumber());
      list.Add(r);
      list.Add(r);  // duplicates are kept
    }
    EXPECT_EQ(list.GetCount(), 6);
    // Three items added twice fill the indexes 0 to 5, so 6 is the first one past the end.
    EXPECT_EQ(list.GetAt(6), nullptr);
    list.RemoveAll();
    EXPECT_TRUE(deleted.empty()) << "a list without the owns-items flag deletes nothing";
    doc.ClearObjects();
    EXPECT_EQ(doc.GetPool().GetCount(), 0u);
  }
  // Checked after the document is gone: exactly three entries also show that its destructor did
  // not delete the items a second time.
  EXPECT_EQ(deleted, (std::vector<int>{created[2], created[1], created[0]}));
  EXPECT_LT(created[0], created[1]);
}

TEST(PdfValues, NamedPropertiesByName) {
  CqemNamedProps props;
  props.Set("PAGE", "3");
  props.Set("SIG_FILE_SIZE", nullptr);  // a new name needs a value
  props.Set(nullptr, "x");
  EXPECT_EQ(props.GetCount(), 1);
  props.Set("PAGE", nullptr);  // an existing one is emptied
  EXPECT_EQ(props.Get("PAGE"), "");
  EXPECT_EQ(props.GetCount(), 1);
  // Names are case-sensitive, so "page" becomes a second entry at index 1 beside "PAGE".
  props.Set("page", "7");
  EXPECT_EQ(props.Get("page"), "7");
  EXPECT_EQ(props.Get(nullptr), "");
  EXPECT_EQ(props.GetNameAt(1), "page");
  EXPECT_EQ(props.GetValueAt(5), "");
}

}  // namespace
