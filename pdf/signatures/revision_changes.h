// What was written into a PDF after a signed revision, judged object by object against that
// revision: further signatures, form filling, document information and validation data are
// permitted changes; anything that changes what the pages show or how the document is built
// is not. The permission level is the DocMDP one (1 no change, 2 form filling and signing,
// 3 also annotations).
#pragma once

#include <cstdint>
#include <string>

class CPDFDoc;
class CPDFvDictionary;

namespace qem::pdf {

struct CPDFLaterChanges {
  static constexpr int kNone = 0;       // the signature's ranges end the file
  static constexpr int kPermitted = 1;  // only changes the permission allows
  static constexpr int kForbidden = 2;  // reason tells the first one found
  int verdict = kNone;
  std::string reason;
};

// The level a signature dictionary certifies with: its /Reference entry with /TransformMethod
// /DocMDP gives /TransformParams /P (2 when missing, values outside 1 to 3 count as 2); 0 for
// a signature that certifies nothing.
int DocMdpPermission(CPDFDoc& doc, CPDFvDictionary* signature);

// Judges the bytes of the file at path after revisionEnd (the end of a signature's second
// range) against the revision they follow, at the permission level (1 to 3). Work files go to
// the system's temporary folder and are removed.
CPDFLaterChanges JudgeLaterChanges(const std::string& path, std::int64_t revisionEnd, int permission);

}  // namespace qem::pdf
