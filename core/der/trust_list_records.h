// The header and the information block at the start of a trust-list file.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemDerFile;

// Header block: [2] { INTEGER version, ENUMERATED, SEQUENCE { INTEGER, INTEGER }, OCTET STRING }.
// The OCTET STRING holds the rest of the list; the reader stops on it.
class CqemTrustListHeader final {
 public:
  // Reads the header block at the file's position. 1 when all elements were read (the file is
  // then on the OCTET STRING); 0 when an element has another tag or a number more than four
  // bytes; a negative reading result when the file ends or fails.
  LONG ReadDer(CqemDerFile& file);

  LONG m_lTag = 0;  // tag of the header element (0xA2 in a trust-list file)
  DWORD m_dwVersion = 0;
  DWORD m_dwEnumerated = 0;
  DWORD m_dwFirstNumber = 0;   // the inner SEQUENCE's INTEGERs
  DWORD m_dwSecondNumber = 0;  // 4 in the files the suite reads
  CqemString m_name;
};

// Information block inside the header's OCTET STRING:
// [APPLICATION 0] { [0] text, [1] ..., [2] INTEGER, [3] { the list } }, each but [3] optional.
class CqemTrustListInfo final {
 public:
  CqemTrustListInfo() { Reset(); }

  // The defaults: [0] "SME00001" and INTEGER 1 as elements, an empty text.
  void Reset();

  // Reads the block inside the file's current element. 1 when the block and its [3] were found
  // (their position recorded, the file on the [3]), else 0; kept elements of a block that
  // fails stay as read.
  LONG ReadDer(CqemDerFile& file);

  CqemString m_identifier;  // the [0] element with its header
  CqemString m_number;      // the [2] element with its header
  CqemString m_text;
  BYTE m_bListTag = 0;  // the [3] element: raw tag byte, content length and start
  DWORD m_dwListLength = 0;
  DWORD m_dwListStart = 0;
};
