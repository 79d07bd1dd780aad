// Whether a loaded document's cross-reference data describe its file: a signing road writes an
// update behind them and must not build on offsets that a reader would have to repair.
#pragma once

class CPDFDoc;

namespace qem::pdf {

// True when the newest startxref, every /Prev and every /XRefStm of the document's trailers name
// a section ("xref" or an object), and every object's entry in the newest section that lists it
// names the place where "N G obj" of that object begins (white space before it allowed). A
// document opened by the whole-file scan because its offsets are wrong answers false.
bool CrossReferenceHolds(CPDFDoc& doc);

}  // namespace qem::pdf
