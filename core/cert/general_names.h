// CqemGeneralNames: a GeneralNames list (SEQUENCE OF GeneralName).
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/general_name.h"
#include "core/cert/id_record_list.h"
#include "platform/os/types.h"

class CqemDerCursor;

// Bit of Contains: compare with the directory name's Name DER and its alias in the CA list file.
inline constexpr DWORD kQemMatchIssuerAlias = 0x80000000u;

class CqemGeneralNames final : public CqemIdRecordList<CqemGeneralName> {
 public:
  // Empties the list and reads a SEQUENCE OF GeneralName: the first element of source, or the
  // first element inside the cursor's element (0 when it is not a SEQUENCE). Then ReadItems.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // Empties the list and reads every element inside an element of any tag (an implicitly
  // tagged GeneralNames such as a distribution point's fullName): the cursor's element, or the
  // first element of source. Each becomes a CqemGeneralName; one that does not read is
  // dropped. The result of the last read, 0 when there is no inner element.
  DWORD ReadItems(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // The texts of the names that give one (CqemGeneralName::GetText with flags), one below the
  // other: CR LF in between unless the text so far ends with one. 0x21000001 when any name
  // gave text, else 0 (out empty).
  DWORD GetText(CqemString& out, DWORD flags = 0) const noexcept;

  // 1 when a listed name matches the image, else 0. Without kQemMatchIssuerAlias the whole
  // GeneralName element must equal the image. With it the image is a Name DER: a name
  // matches when its content (for a directory name the Name DER) equals the image or the
  // image's alias: the "Issuer2Hex" value of the section named by the image in upper-case hex
  // in Data/qemCertCRL.ini of the library folder, read only when the data-file checker
  // accepts the file.
  DWORD Contains(const CqemString& name, DWORD flags) const noexcept;
};
