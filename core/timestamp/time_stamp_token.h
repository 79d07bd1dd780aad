// CqemTimeStampToken: one RFC 3161 time stamp (a TimeStampResp or a bare token) and its checks.
#pragma once

#include "core/base/byte_string.h"
#include "core/cms/signed_data.h"
#include "core/timestamp/time_stamp_info.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;

class CqemTimeStampToken {
 public:
  // m_bKind.
  static constexpr BYTE kTstInfo = 0;  // TSTInfo inside SignedData
  static constexpr BYTE kSignedData = 1;  // a signed id-data document in the same role
  static constexpr BYTE kUnusable = 255;

  // m_dwStatusBits.
  static constexpr DWORD kVerified = 0x1;
  static constexpr DWORD kNotUsable = 0x2;
  static constexpr DWORD kImprintMismatch = 0x4;
  static constexpr DWORD kSignatureInvalid = 0x8;
  static constexpr DWORD kNoSignerCertificate = 0x10;
  static constexpr DWORD kCertificateReference = 0x20;
  static constexpr DWORD kNoTimeStampingUsage = 0x40;
  static constexpr DWORD kCallerMark = 0x80;
  static constexpr DWORD kImprintNotComputed = 0x100;
  static constexpr DWORD kHashUnsuitable = 0x200;
  static constexpr DWORD kSignatureUnsuitable = 0x400;

  CqemTimeStampToken() = default;
  CqemTimeStampToken(const CqemTimeStampToken&) = delete;
  CqemTimeStampToken& operator=(const CqemTimeStampToken&) = delete;
  virtual ~CqemTimeStampToken() = default;

  // Runs DecodeFrom over m_image with a fresh cursor. Every call reads the stored bytes anew.
  DWORD Decode() noexcept;
  // ReadResponse, its result kept in m_dwDecodeResult.
  DWORD DecodeFrom(CqemA1Input& input, CqemA1Cursor& cursor) noexcept;

  // Decodes the element at the cursor: an OCTET STRING is entered first; a signed id-data
  // document gives kind 1 (0x21000001); a SEQUENCE not starting with an OID is a TimeStampResp
  // (status, status texts, failInfo, then the token); else the element is the bare token. The
  // token is read as a CqemTimeStampInfo and gives kind 0 on success; the result is that read's.
  // Without a token: 0x21000001 for a response whose status is 2 or above, else 0.
  DWORD ReadResponse(CqemA1Input& input, CqemA1Cursor& cursor) noexcept;

  BYTE m_bKind = kUnusable;
  CqemString m_image;  // the response or token as stored; set before Decode
  DWORD m_dwDecodeResult = 0;
  LONG m_lPkiStatus = -1;  // -1 for a bare token
  CqemString m_statusText;  // the PKIFreeText strings, joined with CR LF
  CqemString m_failInfo;    // the failInfo BIT STRING's content (unused-bits count first)
  CqemTimeStampInfo m_tokenInfo;
  CqemString m_tokenElement;  // copy of the whole token element
  CqemSignedData m_embeddedReader;  // kind 1: the signed id-data document
  DWORD m_dwStatusBits = 0;

 private:
  void ClearDecoded() noexcept;
  DWORD ReadStatusAndToken(const CqemString& response);
  DWORD ReadToken(const CqemString& element);
};
