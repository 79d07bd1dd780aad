// CPDFDoc's factories of new values.
#include "pdf/document/array.h"
#include "pdf/document/document.h"
#include "pdf/document/new_item.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/string_value.h"

// Builds single values, arrays and references for a document: each factory obtains an item from
// NewItem, fills it and returns a raw pointer. The document's pool deletes its values, so callers
// must not. The functions are static and work on the document passed in, and the array factories
// create their elements through the scalar ones.
CPDFvName* CPDFDoc::NewName(const char* text, CPDFDoc* doc, CPDFvItem* parent) {
  auto* name = NewItem<CPDFvName>(doc, parent);
  name->SetText(text);
  return name;
}

CPDFvNumeric* CPDFDoc::NewInteger(int value, CPDFDoc* doc, CPDFvItem* parent) {
  auto* number = NewItem<CPDFvNumeric>(doc, parent);
  number->SetInteger(value);
  return number;
}

CPDFvNumeric* CPDFDoc::NewReal(double value, CPDFDoc* doc, CPDFvItem* parent) {
  auto* number = NewItem<CPDFvNumeric>(doc, parent);
  number->SetReal(value);
  return number;
}

// Element order is argument order: 0, 0, 200, 50 becomes [0 0 200 50].
CPDFvArray* CPDFDoc::NewIntArray4(int a, int b, int c, int d, CPDFDoc* doc, CPDFvItem* parent) {
  auto* array = NewItem<CPDFvArray>(doc, parent);
  for (const int v : {a, b, c, d}) array->Add(NewInteger(v, doc, parent));
  return array;
}

CPDFvArray* CPDFDoc::NewIntArray(const int* values, int count, CPDFDoc* doc, CPDFvItem* parent) {
  auto* array = NewItem<CPDFvArray>(doc, parent);
  // A null pointer or a count below 1 gives an empty array, not null. Otherwise the caller must
  // supply at least count readable integers. The new array is passed as the parent of each
  // element.
  for (int i = 0; values && i < count; ++i) array->Add(NewInteger(values[i], doc, array));
  return array;
}

CPDFvArray* CPDFDoc::NewRealArray4(double a, double b, double c, double d, CPDFDoc* doc,
                                   CPDFvItem* parent) {
  auto* array = NewItem<CPDFvArray>(doc, parent);
  // Whole numbers also go through SetReal here, so the elements are set as reals even for 0 or
  // 100.
  for (const double v : {a, b, c, d}) array->Add(NewReal(v, doc, parent));
  return array;
}

CPDFvArray* CPDFDoc::NewRealArray6(double a, double b, double c, double d, double e, double f,
                                   CPDFDoc* doc, CPDFvItem* parent) {
  auto* array = NewItem<CPDFvArray>(doc, parent);
  for (const double v : {a, b, c, d, e, f}) array->Add(NewReal(v, doc, parent));
  return array;
}

// The target is not looked up, so a reference can be made before its object exists. Numbers 12 and
// 0 stand for "12 0 R". No parent is passed on.
CPDFvIndirect* CPDFDoc::NewReference(int objectNumber, int generation, CPDFDoc* doc) {
  auto* reference = NewItem<CPDFvIndirect>(doc);
  reference->ObjectNumber(objectNumber);
  reference->Generation(generation);
  return reference;
}

CPDFvString* CPDFDoc::NewString(const char* literal, CPDFDoc* doc, CPDFvItem* parent) {
  auto* string = NewItem<CPDFvString>(doc, parent);
  // Null becomes an empty string. The text is handed on without escaping, which is the work of
  // EscapePDFText.
  string->SetText(literal ? literal : "");
  return string;
}

CPDFvBoolean* CPDFDoc::NewBoolean(bool value, CPDFDoc* doc, CPDFvItem* parent) {
  auto* boolean = NewItem<CPDFvBoolean>(doc, parent);
  boolean->SetValue(value);
  return boolean;
}

// Takes only the path, with null turned into an empty one; whether the file exists is not tested
// here.
CPDFvFileInclude* CPDFDoc::NewFileInclude(const char* path, CPDFDoc* doc, CPDFvItem* parent) {
  auto* include = NewItem<CPDFvFileInclude>(doc, parent);
  include->SetPath(path ? path : "");
  return include;
}
