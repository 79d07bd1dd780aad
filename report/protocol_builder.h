// BuildVerificationProtocol: one report from the verification data of a job.
//
// Reads the job's items, the caller's job object, the kernel's verified CMS object (or, without
// one, the job object's per-signature properties) and the property list; fills the report data
// object, writes the protocol XML, hands it back as property 0x8000800F without its end mark,
// and settles the report location.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemReportData;
class CqemReportHeader;
class CqemReportInput;
class CqemReportJob;

// 0x21000001 done (the XML only, for the output modes "XMLTXT" and "XMLTXT_DATATEMPLATE");
// 0xE100FFF9 null job; 0xE100FFFA a PDF was asked for (the PDF writer is not part of the
// module yet: nothing is written); 0xE100FFFF an exception inside.
DWORD BuildVerificationProtocol(CqemReportJob* job);

// The working values the signature-record passes share with the builder.
struct CqemReportPass {
  CqemReportJob& job;
  CqemReportData& data;
  CqemReportHeader& header;
  const CqemReportInput& input;
  CqemString validationMode;
  CqemString firstSignatory;
  LONG evidenceCounter = 0;
};

// The records of the kernel's verified CMS object (the job's signature result).
void CqemAddSignerRecords(CqemReportPass& pass);
// The records of the job object's single per-signature properties.
void CqemAddPropertyRecords(CqemReportPass& pass);
// The records of the property list's entries (ids and values of 0x88008401 and 0x88008402),
// one per signature its count 0x80002002 names; a count that is no number adds none.
class CqemPropertyList;
void CqemAddPropertyListRecords(CqemReportPass& pass, const CqemPropertyList& list);
