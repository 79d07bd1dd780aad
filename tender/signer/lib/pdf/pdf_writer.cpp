#include "tender/signer/lib/pdf/pdf_writer.h"

#include <cstdio>

#include "tender/signer/lib/pdf/pdf_security.h"

namespace tenmark {

pelmo::ByteString escapeLiteral(const pelmo::ByteString& bytes) {
  pelmo::ByteString out;
  for (unsigned char byte : bytes) {
    switch (byte) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      default: out += static_cast<char>(byte);
    }
  }
  return out;
}

pelmo::ByteString formatPdfString(const pelmo::ByteString& bytes, bool hex) {
  pelmo::ByteString out;
  if (hex) {
    static const char digits[] = "0123456789abcdef";
    out += '<';
    for (unsigned char byte : bytes) {
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
    out += '>';
  } else {
    out += '(';
    out += escapeLiteral(bytes);
    out += ')';
  }
  return out;
}

void PdfWriter::writeNumber(long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld", value);
  write(text);
}

void PdfWriter::writeObject(const PdfObject* object) {
  switch (object ? object->kind() : PdfObject::kNull) {
    case PdfObject::kNull:
      write(" null ");
      return;
    case PdfObject::kBool:
    case PdfObject::kNumber:
      write(" ");
      write(object->text());
      write(" ");
      return;
    case PdfObject::kString: {
      const auto* string = static_cast<const PdfString*>(object);
      pelmo::ByteString bytes = string->value;
      applyKey(bytes, m_key);
      write(formatPdfString(bytes, string->hex));
      return;
    }
    case PdfObject::kName:
      write("/");
      write(object->text());
      write(" ");
      return;
    case PdfObject::kArray:
      write("[");
      for (const PdfPtr& element : static_cast<const PdfArray*>(object)->elements) writeObject(element.get());
      write("]");
      return;
    case PdfObject::kDictionary:
      write("<<\n");
      for (const auto& [key, value] : static_cast<const PdfDictionary*>(object)->entries) {
        write("/");
        write(key);
        write(" ");
        writeObject(value.get());
        write("\n");
      }
      write(">>");
      return;
    case PdfObject::kStream: {
      const auto* stream = static_cast<const PdfStream*>(object);
      writeObject(stream->dictionary.get());
      write("\nstream\n");
      pelmo::ByteString data = stream->data;
      applyKey(data, m_key);
      write(data);
      write("\nendstream");
      return;
    }
    case PdfObject::kReference: {
      const auto* reference = static_cast<const PdfReference*>(object);
      write(" ");
      writeNumber(reference->number);
      write(" ");
      writeNumber(reference->generation);
      write(" R");
      return;
    }
    default:
      return;
  }
}

void PdfWriter::writeXref(const XrefSection& revision) {
  write("xref\n");
  auto it = revision.entries.begin();
  while (it != revision.entries.end()) {
    auto runEnd = it;
    int last = it->first;
    std::size_t count = 0;
    while (runEnd != revision.entries.end() && (runEnd->first == last || runEnd->first == last + 1)) {
      last = runEnd->first;
      ++runEnd;
      ++count;
    }
    writeNumber(it->first);
    write(" ");
    writeNumber(static_cast<long>(count));
    write("\n");
    for (; it != runEnd; ++it) {
      write(it->second.text());
      write(" \n");
    }
  }
}

}  // namespace tenmark
