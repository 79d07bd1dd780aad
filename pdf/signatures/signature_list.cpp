// Reading and judging the signatures of a PDF.
#include "pdf/signatures/signature_list.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/syntax/item_list.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/signatures/signature_ranges.h"
#include "pdf/document/trailer.h"
#include "pdf/syntax/text_string.h"

namespace qem::pdf {

namespace {

// Loads a PDF, gathers candidate fields from the form's field tree and from the page widgets, and
// turns each distinct signature field with a /V dictionary into an entry. The parsed document
// supplies the dictionaries, while the byte ranges and the value are checked on the raw bytes of
// the same file. The entries are then sorted by where their signed bytes end. A second pass sets
// the permission levels and has the later changes judged; it must wait for the full list, since a
// certification met late can bind an entry met early.
constexpr int kDefaultPermission = 2;
// The root is depth 0 and nodes below depth 32 are skipped, so a /Kids chain that leads back to
// itself also ends.
constexpr int kPageTreeDepth = 32;

// Writes the numbers as it goes: on false the array may already hold the entries before the bad
// one, so callers must look at the result.
bool ReadRanges(CPDFDoc& doc, CPDFvDictionary* signature, std::int64_t ranges[4]) {
  CPDFvArray* array = doc.AsArray(signature->Get("/ByteRange"));
  if (!array || array->GetCount() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    CPDFvItem* entry = array->GetAt(i);
    if (!entry || entry->ItemType() != PDF_ITEM_NUMERIC) return false;
    ranges[i] = static_cast<CPDFvNumeric*>(entry)->GetInteger();
  }
  return true;
}

// A node with /Kids counts as an inner node and its own /Annots are not looked at. Widgets may be
// appended that the form already gave; the caller drops the repeats.
void CollectPageWidgets(CPDFDoc& doc, CPDFvItem* node, int depth, std::vector<CPDFvDictionary*>& out) {
  CPDFvDictionary* dictionary = doc.AsDictionary(node);
  if (!dictionary || depth > kPageTreeDepth) return;
  if (CPDFvArray* kids = doc.AsArray(dictionary->Get("/Kids"))) {
    for (int i = 0; i < kids->GetCount(); ++i) CollectPageWidgets(doc, kids->GetAt(i), depth + 1, out);
    return;
  }
  if (CPDFvArray* annots = doc.AsArray(dictionary->Get("/Annots")))
    for (int i = 0; i < annots->GetCount(); ++i) {
      CPDFvDictionary* annotation = doc.AsDictionary(annots->GetAt(i));
      if (annotation && annotation->GetName("/Subtype") == "/Widget" && annotation->HasKey("/V")) out.push_back(annotation);
    }
}

bool ReadSignaturesOf(const std::string& path, std::vector<CPDFSignatureEntry>& list, const std::string& password) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The whole file is held as bytes because /ByteRange and the parser's string positions are
  // offsets into it.
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CPDFDoc doc;
  if (!doc.LoadReadable(path.c_str(), password.c_str()) || !doc.GetTrailer()) return false;
  CPDFvDictionary* catalog = doc.AsDictionary(doc.GetTrailer()->GetDictionary()->Get("/Root", true));
  // Without a catalog there is no document whose fields could hold a signature.
  if (!catalog) return false;
  CPDFvDictionary* form = doc.AsDictionary(catalog->Get("/AcroForm", true));
  CPDFvArray* fields = form ? doc.AsArray(form->Get("/Fields", true)) : nullptr;
  CPDFitemList leaves;
  // Without a form the loop does not run, but the pages are still searched below.
  for (int i = 0; fields && i < fields->GetCount(); ++i) doc.CollectFieldLeaves(fields->GetAt(i), leaves);
  std::vector<CPDFvDictionary*> candidates;
  for (int i = 0; i < leaves.GetCount(); ++i) candidates.push_back(doc.AsDictionary(leaves.GetAt(i)));
  // A signed widget that a page lists but the form does not (some signers leave it out of
  // /Fields) is a signature all the same.
  CollectPageWidgets(doc, catalog->Get("/Pages"), 0, candidates);
  // Keyed by dictionary address: a field that is both a form leaf and a page widget gives one
  // entry.
  std::set<CPDFvDictionary*> seen;
  for (CPDFvDictionary* field : candidates) {
    if (!field || !seen.insert(field).second || field->GetName("/FT") != "/Sig") continue;
    CPDFvDictionary* signature = doc.AsDictionary(field->Get("/V", true));
    if (!signature) continue;
    CPDFSignatureEntry entry;
    entry.fieldName = qem::pdf::PdfTextStringText(field->GetString("/T"));
    entry.signerName = qem::pdf::PdfTextStringText(signature->GetString("/Name"));
    entry.signingTime = signature->GetString("/M");
    entry.reason = qem::pdf::PdfTextStringText(signature->GetString("/Reason"));
    entry.subFilter = signature->GetName("/SubFilter");
    entry.certification = DocMdpPermission(doc, signature);
    CPDFvItem* contents = signature->Get("/Contents");
    const bool ranges = ReadRanges(doc, signature, entry.ranges);
    // Tested before the ranges are judged, so a placeholder is listed with rangesValid still false
    // and can neither bind other entries nor have later changes judged.
    entry.unfilled = contents && contents->ItemType() == PDF_ITEM_STRING &&
                     StringIsUnfilled(data, contents->Position(), contents->Length());
    if (entry.unfilled) {
      list.push_back(std::move(entry));
      continue;
    }
    if (ranges && contents && contents->ItemType() == PDF_ITEM_STRING) {
      // Passing the parsed position ties the ranges to this signature's own /Contents; ranges that
      // leave out some other string fail.
      entry.rangesValid = RangesDescribeFile(entry.ranges, data, contents->Position(), contents->Length());
    }
    if (entry.rangesValid) {
      // RangesDescribeFile has bounded both numbers by the file size, so the sum lies within the
      // file.
      const std::int64_t end = entry.ranges[2] + entry.ranges[3];
      entry.coversWholeFile = OnlyWhiteSpaceAfter(data, end);
      // SignatureValueInHole stops at the first byte that is no digit and would return a shortened
      // value, so it runs only on a clean string.
      entry.valueBroken = !HoleIsHexadecimal(entry.ranges, data);
      if (!entry.valueBroken) entry.value = SignatureValueInHole(data, entry.ranges[1], entry.ranges[2]);
    }
    list.push_back(std::move(entry));
  }
  // The offset just after the signed bytes: ranges 0 100 300 200 end at 500.
  auto end = [](const CPDFSignatureEntry& e) { return e.ranges[2] + e.ranges[3]; };
  // Stable, so entries with equal ends, such as those without ranges (end 0), keep the order they
  // were found in.
  std::stable_sort(list.begin(), list.end(),
                   [&](const CPDFSignatureEntry& a, const CPDFSignatureEntry& b) { return end(a) < end(b); });
  // A certification binds everything signed after it to its level.
  for (CPDFSignatureEntry& entry : list) {
    int level = entry.certification;
    for (const CPDFSignatureEntry& other : list)
      if (other.certification > 0 && other.rangesValid && !other.unfilled && end(other) <= end(entry))
        level = level > 0 ? std::min(level, other.certification) : other.certification;
    entry.permission = level > 0 ? level : kDefaultPermission;
    // An entry that reaches the end of the file keeps the default verdict, kNone.
    if (entry.rangesValid && !entry.unfilled && !entry.coversWholeFile) entry.changes = JudgeLaterChanges(path, end(entry), entry.permission, password);
  }
  return true;
}

}  // namespace

bool ReadSignatures(const std::string& path, std::vector<CPDFSignatureEntry>& list, const std::string& password) {
  // ReadSignaturesOf returns false only before it adds an entry, so with this and the clear in the
  // handler a false result comes with an empty list.
  list.clear();
  try {
    return ReadSignaturesOf(path, list, password);
  } catch (const std::exception&) {
    // A file the reader cannot take apart is no readable PDF.
    list.clear();
    return false;
  }
}

std::vector<CPDFSignatureEntry> FilledSignatures(const std::vector<CPDFSignatureEntry>& list) {
  std::vector<CPDFSignatureEntry> filled;
  for (const CPDFSignatureEntry& entry : list)
    if (!entry.unfilled) filled.push_back(entry);
  return filled;
}

}  // namespace qem::pdf
