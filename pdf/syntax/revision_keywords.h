// Where a document's revisions lie: the offsets of its "trailer" keywords and of its "xref"
// keywords (the tables' own and those inside each "startxref"), as the revision reader takes
// them.
#pragma once

#include <optional>
#include <vector>

#include "pdf/syntax/pdf_ids.h"

class CPDFvFile;

// The keywords in file order, found from the end: the last startxref, the section it names and
// each /Prev behind it, reading only those places. Nothing when the file does not hold a chain
// of sections that each name the next and are named by their own startxref (offsets that are
// wrong, a hybrid or linearised file, name escapes in a trailer, keywords behind the last
// startxref): the whole-file scan is then the road. A trailer without /Prev ends the chain.
std::optional<std::vector<std::vector<PDFoffset>>> FindRevisionKeywordsFromEnd(CPDFvFile* file);

// The same keywords: from the end when the file allows it, else by the scan of the whole file
// (FindAllInFile with {"trailer", "xref"}), the repair road for a file whose offsets are wrong.
std::vector<std::vector<PDFoffset>> FindRevisionKeywords(CPDFvFile* file);
