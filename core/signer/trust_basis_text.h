// The trust-basis lines of a signature's details, written alike for CMS and XML signatures.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemStringList;

struct CqemTrustBasisLines {
  BYTE level = 0;                              // the chain's trust level
  const CqemStringList* attributes = nullptr;  // the signer certificate's trust attributes
  int nameForm = 0;                            // CqemOidName's form of their names
  CqemString firstAlgorithm, secondAlgorithm;  // the algorithm-check texts, joined by ";"
  // Where neither algorithm-check text was made: the catalogue that judged the algorithms.
  CqemString catalogueDescription, catalogueVersion;
  CqemString suitableUntil;                    // "%1" of text 5486 as shown; empty: no such line
};

// The language text of a number; what a missing one gives is the caller's rule.
using CqemTrustBasisText = CqemString (*)(UINT number);

// Appends the heading [5107] ":" at the left as the other headings of the details stand, then
// each value after "\t": the level's text ([5088] to [5093] for levels 1 to 6, else [5094]),
// when there are attributes their names from the last to the first as "(a; b)", the two
// algorithm texts joined by ";" or else the catalogue's description with its version as
// "description ([831] version)", and with a suitability date [5486] with "%1" replaced; every
// line ends with CR LF.
void CqemAppendTrustBasis(CqemString& out, const CqemTrustBasisLines& lines, CqemTrustBasisText text);
