// CqemTimeStampInfo: a time-stamp token (RFC 3161): the SignedData with the fields of its TSTInfo.
#pragma once

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "core/cert/extension_list.h"
#include "core/cert/general_name.h"
#include "core/cms/signed_data.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;
class CqemStringTable;

class CqemTimeStampInfo : public CqemSignedData {
 public:
  CqemTimeStampInfo() = default;
  CqemTimeStampInfo(const CqemTimeStampInfo&) = delete;
  CqemTimeStampInfo& operator=(const CqemTimeStampInfo&) = delete;
  ~CqemTimeStampInfo() override = default;

  // Reads the token at the cursor as a CMS SignedData whose encapsulated content has the type
  // id-ct-TSTInfo (1.2.840.113549.1.9.16.1.4), then walks that content (ReadTstInfo).
  // 0x21000001, or 0 when the document, its content type or the TSTInfo does not match.
  DWORD Read(CqemA1Input& input, CqemA1Cursor& cursor) noexcept;

  // Back to the state of a new token: the SignedData and the TSTInfo fields.
  void Clear() noexcept;

  // Walks a TSTInfo (RFC 3161 2.4.2) held in content, which is copied to tstContent first:
  // version 1, policy, messageImprint { hashAlgorithm, hashedMessage }, serialNumber, genTime,
  // then the optional accuracy, ordering, nonce, [0] tsa and [1] extensions, each tested on
  // the element after the one before. 0x21000001 when the walk ends exactly at the end of the
  // content; 0 for a missing or misplaced field, a version other than 1, an unreadable time,
  // accuracy part or tsa name, an ordering BOOLEAN not one byte long, or data left over.
  DWORD ReadTstInfo(const CqemString& content) noexcept;

  // The display rows of the TSTInfo fields (title, value, detail; an extension row also keeps
  // its full text in a fourth string), the table emptied first. 0x21000001.
  DWORD ListFields(CqemStringTable& table) const noexcept;

  // The issuerAndSerialNumber element of the only signer: 0x21000001; 0xE100FFFF (out left
  // alone) for a token with no or several signers.
  DWORD GetSignerId(CqemString& out) const noexcept;
  // The signingTime attribute of the first signer: 0x21000001 when it holds a valid time, else
  // 0 with out left alone.
  DWORD GetSigningTime(CqemTime& out) const noexcept;

  LONG tstVersion = 0;
  CqemString policy;          // the policy OID element
  CqemString messageImprint;  // the messageImprint SEQUENCE (laid out as a DigestInfo)
  CqemString hashAlgorithm;   // its AlgorithmIdentifier element
  CqemString hashedMessage;   // its OCTET STRING element
  CqemString tstSerial;       // the serialNumber INTEGER element
  CqemTime genTime;
  BYTE hasAccuracy = 0;
  LONG accuracySeconds = 0;
  LONG accuracyMillis = 0;
  LONG accuracyMicros = 0;
  CqemString nonce;              // content of the nonce INTEGER
  CqemGeneralName tsaName;       // kind 255 when absent
  CqemString extensionsElement;  // content of [1]
  CqemExtensionList tstExtensions;
  BYTE ordering = 0;
  CqemString tstContent;  // working copy of the encapsulated content

 private:
  void ClearTstInfo() noexcept;
};
