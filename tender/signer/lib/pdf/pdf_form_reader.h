// What a PDF form shows: every form field's name, values and appearance text, and the
// document information. Nothing is written back.
#pragma once

#include <map>
#include <vector>

#include "tender/libs/util/byte_string.h"
#include "tender/signer/lib/pdf/pdf_object.h"

namespace tenmark {

struct PdfFormField {
  pelmo::ByteString appearance;
  pelmo::ByteString name;
  pelmo::ByteString value;         // V
  pelmo::ByteString defaultValue;  // DV
  pelmo::ByteString userName;      // TU
  pelmo::ByteString unused;        // always empty
  pelmo::RefPtr<PdfStream> appearanceStream;  // AP N, while the field is examined

  // The first literal of the last appearance line that ends in "Tj", else the value. A
  // compressed appearance has no such line.
  pelmo::ByteString appearanceText() const;
};

struct ByteStringLess {
  bool operator()(const pelmo::ByteString& a, const pelmo::ByteString& b) const {
    return pelmo::stringLess(a.c_str(), b.c_str());
  }
};

class PdfFormReader {
 public:
  // False for empty bytes or a PDF that does not read; fields of an earlier call stay.
  bool read(const pelmo::ByteString& pdf);

  std::map<pelmo::ByteString, PdfFormField, ByteStringLess> fields;
  pelmo::ByteString version;
  pelmo::ByteString producer;
  pelmo::ByteString modificationDate;
  pelmo::ByteString creationDate;
};

// Cut at every CR and LF; empty lines are dropped.
std::vector<pelmo::ByteString> splitLines(const pelmo::ByteString& bytes);
// The literal string that starts at the line's first "(" (escapes resolved), or empty.
pelmo::ByteString firstLiteralOfLine(const pelmo::ByteString& line);
// firstLiteralOfLine of the last line of the data that ends in "Tj", or empty.
pelmo::ByteString lastTjLiteral(const pelmo::ByteString& data, bool* found = nullptr);

}  // namespace tenmark
