// The display rows of CMS signers: one signer's property table and attribute rows, and the
// rows of all signers of a list or document in one table.
#pragma once

#include "platform/os/types.h"

class CqemSignedData;
class CqemSignerInfo;
class CqemSignerInfoList;
class CqemStringTable;

namespace qem::signer {

// Empties the table and fills it with five-column rows: the signer certificate, the signed
// attributes, the signature and scheme, the unsigned attributes, the closing row.
// 0x21000001; 0xE100FFFA when memory ran out (the rows built so far stay).
DWORD BuildPropertyTable(CqemSignerInfo& signer, CqemStringTable& table);
// The rows of the signed (signedPart set) or unsigned attributes. 0x21000001; 0xE100FFFA.
DWORD AddAttributeRows(CqemSignerInfo& signer, BOOL signedPart, CqemStringTable& table);

// out emptied, five columns, then every signer's property rows moved over one after
// another; a signer whose table fails adds nothing. 0x21000001. (signer_list_tables.cpp)
DWORD GetSignerReports(const CqemSignerInfoList& signers, CqemStringTable& out) noexcept;
DWORD GetSignerReports(const CqemSignedData& document, CqemStringTable& out) noexcept;

}  // namespace qem::signer
