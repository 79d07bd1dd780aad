// Compact JSON text of a QVariant tree (the quotation form's values for its QR code).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace tenmark {

// Maps as objects (keys in the map's order, ascending by code unit), lists as arrays, texts and
// byte arrays quoted, integers in full, doubles with exactly two decimals and a point, booleans,
// invalid values as null; other types as a 64-bit integer when they convert to one, else as
// quoted text. UTF-8, no white space between tokens.
class JsonWriter {
 public:
  // The JSON text, or a null QByteArray when the value or any value inside it converts neither
  // to an integer nor to text.
  QByteArray write(const QVariant& value) const;
  // The text in double quotes with '\', '"', backspace, form feed, line feed, carriage return
  // and tab escaped, and every other control character as \u00XX; the rest unchanged.
  static QString quote(const QString& text);
};

// The elements with the separator between them; an element is preceded by the separator only
// when the text built so far is not empty.
QByteArray joinCStrings(const QList<QByteArray>& list, const QByteArray& separator);

}  // namespace tenmark
