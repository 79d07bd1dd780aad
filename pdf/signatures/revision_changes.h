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

// Why later changes are not permitted (the first one found). The causes marked "key" or
// "object" name it in the subject: a key ("/Contents") or an object number.
enum class CPDFChangeCause {
  kNone,
  kRangesLeaveFile,
  kNotARevision,          // the signed bytes do not end with an end-of-file marker
  kNoChangesPermitted,    // certified with P=1
  kRevisionUnreadable,    // the signed revision
  kLaterUnreadable,       // the later revisions
  kTrailerKeyChanged,     // key
  kObjectChanged,         // object
  kObjectDeleted,         // object
  kNamedObjectAdded,      // object: the signed revision named it already
  kPageTreeChanged,       // object
  kCatalogReplaced,
  kCatalogKeyChanged,     // key
  kFormRemoved,
  kFormKeyChanged,        // key
  kFieldsRemoved,
  kFieldRemoved,
  kFieldAdded,            // a form field other than a signature field
  kFieldReplaced,
  kSignedFieldChanged,
  kSignatureFieldKeyChanged,  // key
  kFormFieldKeyChanged,       // key
  kPageReplaced,
  kPageKeyChanged,        // key
  kAnnotationsRemoved,
  kAnnotationRemoved,
  kAnnotationAdded,
  kAnnotationReplaced,
  kAnnotationKeyChanged,  // key
};
inline constexpr int kChangeCauseCount = static_cast<int>(CPDFChangeCause::kAnnotationKeyChanged) + 1;

struct CPDFLaterChanges {
  static constexpr int kNone = 0;       // the signature's ranges end the file
  static constexpr int kPermitted = 1;  // only changes the permission allows
  static constexpr int kForbidden = 2;  // cause tells the first one found
  int verdict = kNone;
  CPDFChangeCause cause = CPDFChangeCause::kNone;
  std::string subject;  // the key or the object number the cause names
  std::string reason;   // the cause in English, for logs and test output
};

// The cause's sentence in English with the subject in it ("object 4 was changed").
std::string DescribeChangeCause(CPDFChangeCause cause, const std::string& subject);

// The level a signature dictionary certifies with: its /Reference entry with /TransformMethod
// /DocMDP gives /TransformParams /P (2 when missing, values outside 1 to 3 count as 2); 0 for
// a signature that certifies nothing.
int DocMdpPermission(CPDFDoc& doc, CPDFvDictionary* signature);

// Judges the bytes of the file at path after revisionEnd (the end of a signature's second
// range) against the revision they follow, at the permission level (1 to 3). Work files go to
// the system's temporary folder and are removed.
// An encrypted file is read through the kit with the password (the empty user password unless
// one is given), so that its strings and streams compare as plain text.
CPDFLaterChanges JudgeLaterChanges(const std::string& path, std::int64_t revisionEnd, int permission,
                                   const std::string& password = {});

}  // namespace qem::pdf
