// Fuzz target: a PDF document opened from a file: header, revisions, every object the
// cross-reference sections list, every page, every form field and its page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/document/indirect_object.h"
#include "pdf/document/reference.h"
#include "pdf/document/stream.h"
#include "pdf/document/trailer.h"
#include "pdf/document/xref.h"
#include "testing/fuzz/fuzz_env.h"

namespace {

// Loads the input as a PDF through a scratch file, then drives one CPDFDoc over its structure.
// ResolveSections follows cross-reference entries to their objects; WalkPagesAndFields goes from
// the trailer's catalog to the pages and the form fields. Several loops have fixed caps, so that a
// small file claiming huge tables does not stall a run.
void ResolveSections(CPDFDoc& doc) {
  std::vector<CPDFvXref*> sections = doc.GetOlderXrefs();
  if (doc.GetXref()) sections.push_back(doc.GetXref());
  for (CPDFvXref* xref : sections) {
    for (int i = 0; i < xref->GetEntryCount() && i < 4096; ++i) {
      const CPDFvXrefEntry& e = xref->GetEntry(i);
      if (!e.inUse) continue;
      CPDFvObject* object = CPDFDoc::NewReference(e.objectNumber, e.generation, &doc)->GetTarget();
      // The item type test is what makes the cast to CPDFvStream valid; a target or value that is
      // null is skipped.
      if (object && object->GetValue() && object->GetValue()->ItemType() == PDF_ITEM_STREAM) {
        static_cast<CPDFvStream*>(object->GetValue())->GetObjectFromStream(0);
      }
    }
  }
}

void WalkPagesAndFields(CPDFDoc& doc) {
  CPDFvDictionary* catalog = doc.AsDictionary(doc.GetTrailer()->GetDictionary()->Get("/Root", true));
  if (!catalog) return;
  CPDFvDictionary* pages = doc.AsDictionary(catalog->Get("/Pages", true));
  CPDFvArray* kids = pages ? doc.AsArray(pages->Get("/Kids", true)) : nullptr;
  // The clamp turns a negative count into 0 and limits a huge one to 256. The loop then asks for
  // one number beyond the count as well as for 0: a count of 3 tries 0 to 4.
  const int count = std::clamp(doc.GetPageCount(), 0, 256);
  for (int p = 0; p <= count + 1; ++p) doc.FindPage(p, kids, 0);
  CPDFvDictionary* form = doc.AsDictionary(catalog->Get("/AcroForm", true));
  CPDFvArray* fields = form ? doc.AsArray(form->Get("/Fields", true)) : nullptr;
  CPDFitemList leaves;
  // Without a form or a field array, fields is null and the condition ends the loop before
  // GetCount is called.
  for (int i = 0; fields && i < fields->GetCount(); ++i) doc.CollectFieldLeaves(fields->GetAt(i), leaves);
  for (int i = 0; i < leaves.GetCount() && i < 256; ++i) {
    doc.GetFieldPageNumber(static_cast<CPDFvDictionary*>(leaves.GetAt(i)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qem::fuzz::WriteScratchFile("input.pdf", data, size);
  CPDFDoc doc;
  if (!doc.Load(path.c_str())) return 0;
  doc.IsEncrypted();
  doc.GetSize();
  doc.HasAcroForm();
  ResolveSections(doc);
  // WalkPagesAndFields uses the trailer without testing it, so a document that has none must be
  // held back here.
  if (doc.GetTrailer()) WalkPagesAndFields(doc);
  doc.EnsureVersion14();
  return 0;
}
