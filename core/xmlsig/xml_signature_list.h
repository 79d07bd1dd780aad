// CqemXmlSignatureList: the signatures of one DER description from the XML-signature component.
#pragma once

#include "core/cert/id_record_list.h"
#include "core/xmlsig/xml_signature.h"
#include "platform/os/types.h"

class CqemString;

class CqemXmlSignatureList final : public CqemIdRecordList<CqemXmlSignature> {
 public:
  // Reads the description, a SEQUENCE of one SEQUENCE per signature, appending a parsed record
  // for each. The records view blob, which must outlive them. A signature whose Parse gives 0
  // is dropped and reading goes on; a result of 0x40000000 or above drops it and ends reading
  // with that code. Reading ends at the first element that is no SEQUENCE. 0x21000001 (also
  // for a description without signatures), 0 when the description is no SEQUENCE.
  DWORD Read(const CqemString& blob) noexcept;
};
