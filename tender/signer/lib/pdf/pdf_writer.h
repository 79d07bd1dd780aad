// The object serialiser and cross-reference writer of the updater: appends to the end of the
// document's file copy, encrypting strings and streams with the current object key.
#pragma once

#include "tender/libs/util/byte_string.h"
#include "tender/signer/lib/pdf/pdf_document.h"

namespace tenmark {

// "\b \t \n \f \r \( \) \\" for those bytes; every other byte unchanged.
pelmo::ByteString escapeLiteral(const pelmo::ByteString& bytes);
// "<hex>" (lower case) with the hex flag, else "(" escaped ")".
pelmo::ByteString formatPdfString(const pelmo::ByteString& bytes, bool hex);

class PdfWriter {
 public:
  explicit PdfWriter(pelmo::ByteString& file) : m_file(file) {}
  void setObjectKey(const pelmo::ByteString& key) { m_key = key; }
  void write(const char* text) { m_file.append(text); }
  void write(const pelmo::ByteString& bytes) { m_file += bytes; }
  void writeNumber(long value);
  void writeObject(const PdfObject* object);
  void writeXref(const XrefSection& revision);
  std::size_t size() const { return m_file.size(); }

 private:
  pelmo::ByteString& m_file;
  pelmo::ByteString m_key;
};

}  // namespace tenmark
