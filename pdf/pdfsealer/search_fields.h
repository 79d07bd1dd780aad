// Empty signature fields added through the kit before a batch preparation.
#pragma once

#include <string>

class CqemPdfBatchSign;

// A length of the template or a variable in points: "pt" at its end means points, anything
// else is centimetres (× 72 / 2.54).
double LengthInPoints(const std::string& value);
// The document in pdf gains an empty signature field (rect: left, bottom, right, top in
// points; page from 1): true when the kit saved the changed document into pdf; pdf stays as it
// was otherwise.
bool AddEmptySignatureField(std::string& pdf, const std::string& fieldName, const float rect[4], int page);
// The fields a batch asks for: the predefined records 80000710 to 8000071F when the first is
// set, else one field at each place of the template's [Auto] Text (named [Auto] Name and the
// count, at most [Auto] Count, sized [Auto] Width and Height or the variables WIDTH and
// HEIGHT). pdf is loaded from the input file at the first field; true when one was added.
bool AddRequestedFields(const std::string& inputFile, CqemPdfBatchSign& batch, std::string& pdf);
// The input file loaded into pdf and saved once through the kit, pdf replaced by the saved
// bytes: true when the kit saved it; pdf stays as it was without the kit.
bool ResaveDocument(const std::string& inputFile, std::string& pdf);
// Whether the file begins with "%PDF-1.4" in other letter case than that: the one unchanged
// document whose prepared copy would differ from it (the copy's header is set back).
bool NeedsHeaderSetBack(const std::string& inputFile);
// Whether the file begins with "%PDF-1.4", without regard to case.
bool IsPdf14Header(const std::string& inputFile);
