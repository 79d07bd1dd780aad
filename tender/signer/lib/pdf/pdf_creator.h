// The object factories of the updater: each new object has a count of 0 until its first holder.
#pragma once

#include "tender/signer/lib/pdf/pdf_object.h"

namespace tenmark {

struct PdfCreator {
  static PdfNumber* number(int value) { return PELMO_NEW PdfNumber(value); }
  static PdfArray* array() { return PELMO_NEW PdfArray(); }
  static PdfDictionary* dictionary() { return PELMO_NEW PdfDictionary(); }
  static PdfName* name(const pelmo::ByteString& text) { return PELMO_NEW PdfName(text); }
  // Sets the dictionary's Length.
  static PdfStream* stream(const pelmo::ByteString& data, PdfDictionary* dictionary) {
    return PELMO_NEW PdfStream(data, dictionary);
  }
  static PdfString* string(const pelmo::ByteString& bytes) { return PELMO_NEW PdfString(bytes, false); }
  // Not yet numbered (-1), generation 0.
  static PdfReference* newReference() { return PELMO_NEW PdfReference(-1, 0); }
};

struct PdfIdent {
  // A name object of one of the name constants.
  static PdfName* create(const char* constant) { return PELMO_NEW PdfName(pelmo::ByteString(constant)); }
};

}  // namespace tenmark
