// The form-field updater: fills fields of a PDF form by appending an incremental update.
#pragma once

#include <vector>

#include "tender/libs/util/byte_string.h"

namespace tenmark {

class PdfUpdate {
 public:
  struct FieldValue {
    pelmo::ByteString name;
    pelmo::ByteString value;
    pelmo::ByteString appearance;
  };
  using SinkFunction = void (*)(void* context, const void* data, std::size_t length);

  explicit PdfUpdate(pelmo::ByteString pdf = {}) : m_pdf(std::move(pdf)) {}

  void addField(const pelmo::ByteString& name, const pelmo::ByteString& value, const pelmo::ByteString& appearance);
  // The number of fields changed; 0 when the PDF does not read or has no form DA.
  int update();
  // Sets "an_ang_dat" and "an_quot_date"; true when one changed and the PDF was replaced.
  bool setDateFields(const pelmo::ByteString& text);
  // FT of the first dictionary whose T is the name; "" when none.
  pelmo::ByteString fieldType(const pelmo::ByteString& name) const;
  // The check box's on state (its first AP N key) or "Off"; "" when the field has no AP N.
  pelmo::ByteString checkBoxState(const pelmo::ByteString& name, bool on) const;
  // One call with the whole PDF; false when it is empty.
  bool result(void* context, SinkFunction sink) const;

  const pelmo::ByteString& pdf() const { return m_pdf; }
  void setPdf(const pelmo::ByteString& pdf) { m_pdf = pdf; }
  const std::vector<FieldValue>& fields() const { return m_fields; }

 private:
  std::vector<FieldValue> m_fields;
  pelmo::ByteString m_pdf;
};

// "/Tx BMC 0 g BT", the font at size 9, the two moves, the escaped text with "Tj", "ET", "EMC".
pelmo::ByteString appearanceContent(const pelmo::ByteString& text, const pelmo::ByteString& fontName);
// The font name of a default appearance ("/Helv 9 Tf 0 g" gives "Helv"); empty unless it starts with "/".
pelmo::ByteString fontFromDA(const pelmo::ByteString& da);

}  // namespace tenmark
