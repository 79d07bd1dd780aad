// The signatures of a signed PDF, each judged on the file: whether its byte ranges describe
// the file, whether they reach its end, and what was changed after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/signatures/revision_changes.h"

namespace qem::pdf {

struct CPDFSignatureEntry {
  std::string fieldName;   // the field's /T
  std::string signerName;  // /Name (empty when the signature has none)
  std::string signingTime; // /M as written
  std::string reason;
  std::string subFilter;
  std::int64_t ranges[4] = {};
  // The ranges start the file, lie within it and leave out exactly this /Contents string.
  bool rangesValid = false;
  // The ranges hold, but the /Contents string holds a byte that is no hexadecimal digit: the
  // value cannot be read (value stays empty).
  bool valueBroken = false;
  // /Contents is a placeholder no value was written into (StringIsUnfilled): no signature
  // there, as an empty field holds none. Its ranges and later changes are not judged.
  bool unfilled = false;
  bool coversWholeFile = false;
  int certification = 0;  // the DocMDP level it certifies with, 0 none
  int permission = 2;     // the level the changes after it are judged at
  CPDFLaterChanges changes;
  std::string value;      // the signature's bytes, as long as their BER element
};

// Every signed field of the form (a /V signature dictionary), the earliest signed first; an
// unfilled placeholder is listed with `unfilled` set (FilledSignatures leaves it out). False
// when the file is no readable PDF (also without a catalog); a PDF without signatures gives
// an empty list.
// An encrypted file is read through the kit with the password (the empty user password unless
// one is given): names and texts are plain text, later changes are compared on plain text.
bool ReadSignatures(const std::string& path, std::vector<CPDFSignatureEntry>& list, const std::string& password = {});

// The entries of list that hold a signature: all but the unfilled placeholders.
std::vector<CPDFSignatureEntry> FilledSignatures(const std::vector<CPDFSignatureEntry>& list);

}  // namespace qem::pdf
