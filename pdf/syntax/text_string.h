// PDF text strings: the bytes a text takes in a document (PDFDocEncoding where every character
// has a code there, else UTF-16BE after the byte-order mark FE FF), and the text such bytes
// stand for.
#pragma once

#include <string>
#include <string_view>

namespace qem::pdf {

// The bytes of a UTF-8 text as a PDF text string. Bytes that are no UTF-8 are taken as they
// stand (a text already in PDFDocEncoding).
std::string PdfTextStringBytes(std::string_view utf8);
// The UTF-8 text of a PDF text string: UTF-16BE after FE FF, UTF-8 after EF BB BF, else
// PDFDocEncoding; bytes that already form UTF-8 (written so by earlier versions) stay UTF-8.
std::string PdfTextStringText(std::string_view bytes);

}  // namespace qem::pdf
