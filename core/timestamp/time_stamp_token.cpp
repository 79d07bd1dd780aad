// CqemTimeStampToken: decoding of a TimeStampResp or a bare token.
#include "core/timestamp/time_stamp_token.h"

#include <new>

#include "core/der/a1_input_string.h"
#include "core/der/a1_cursor.h"
#include "core/base/der_cursor.h"
#include "core/der/der_integer.h"
#include "core/der/der_tags.h"

namespace {


// id-data, 1.2.840.113549.1.7.1.
constexpr BYTE kIdDataType[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};

// Gives a second cursor for the content of the element at outer. outer itself stays on the
// element, so a later ReadTlv on it goes on to the following sibling.
CqemDerCursor Inside(const CqemDerCursor& outer) {
  CqemDerCursor inner;
  inner.SetToElement(outer);
  return inner;
}

}  // namespace

// Resets what a decode fills in, so nothing from an earlier read survives a failed one. m_image
// stays, since it is the input.
void CqemTimeStampToken::ClearDecoded() noexcept {
  m_bKind = kUnusable;
  m_lPkiStatus = -1;
  m_statusText.Free();
  m_failInfo.Free();
  m_tokenElement.Free();
  m_embeddedReader.Clear();
  m_tokenInfo.Clear();
}

DWORD CqemTimeStampToken::Decode() noexcept {
  CqemA1InputString input(m_image.GetData(), m_image.GetLength());
  CqemA1Cursor cursor;
  return DecodeFrom(input, cursor);
}

DWORD CqemTimeStampToken::DecodeFrom(CqemA1Input& input, CqemA1Cursor& cursor) noexcept {
  // The result is kept because Check and CheckImprint decode again while it is 0, and Verify
  // refuses a token without a successful one.
  m_dwDecodeResult = ReadResponse(input, cursor);
  return m_dwDecodeResult;
}

DWORD CqemTimeStampToken::ReadResponse(CqemA1Input& input, CqemA1Cursor& cursor) noexcept {
  try {
    ClearDecoded();
    // Reading ahead happens on a copy, so cursor still stands before the element when the embedded
    // reader needs it.
    CqemA1Cursor look = cursor;
    LONG tag = look.ReadNext(input);
    if (tag == kTagOctetString) {
      // The OCTET STRING only wraps the response or token: read its content instead.
      cursor = look;
      cursor.StepInside();
      // The limit ends reading at the wrapper's last content byte: content at offset 4 with 300
      // bytes gives 304.
      cursor.m_dwLimit = cursor.m_dwContentOffset + cursor.m_dwContentLength;
      look = cursor;
      tag = look.ReadNext(input);
    }
    // With an empty element and the status still -1 from ClearDecoded, this ends in 0.
    if (tag != kTagSequence) return ReadStatusAndToken(CqemString());

    // A signed id-data document stands in for a token; the embedded reader checks it later.
    CqemA1Cursor document = cursor;
#ifndef QEM_CONNECTOR_BUILD
    const DWORD read = m_embeddedReader.Read(input, document);
#else
    const DWORD read = m_embeddedReader.ReadDocument(input, document);
#endif
    // A bare token is a SignedData too, so a successful read alone proves nothing; the id-data
    // content type tells the two apart.
    if (read != 0 && read < 0x40000000u &&
        m_embeddedReader.m_content.m_contentType.IsEqualBytes(kIdDataType, sizeof kIdDataType)) {
      m_bKind = kSignedData;
      return 0x21000001u;
    }
    // Whatever the attempt read is dropped before the element is tried as a response or token.
    m_embeddedReader.Clear();

    CqemString element;
    if (look.GetTlv(input, element) != QEM_S_OK) return 0;
    // A header of 4 bytes and a content of 300 must give 304; a shorter copy is refused.
    if (element.GetLength() != look.m_dwHeaderLength + look.m_dwContentLength) return 0;
    return ReadStatusAndToken(element);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// element is the SEQUENCE at the cursor (empty when something else stood there).
DWORD CqemTimeStampToken::ReadStatusAndToken(const CqemString& element) {
  CqemDerCursor outer;
  if (element.ReadTlv(outer) == kTagSequence) {
    CqemDerCursor first = Inside(outer);
    const LONG firstTag = element.ReadTlv(first);
    if (firstTag == kTagOid) return ReadToken(element);  // a bare token (ContentInfo)

    // TimeStampResp ::= SEQUENCE { status PKIStatusInfo, timeStampToken OPTIONAL }
    if (firstTag != kTagSequence) return 0;
    CqemDerCursor info = Inside(first);
    if (element.ReadTlv(info) != kTagInteger) return 0;
    CqemDerInteger status;
    if (status.SetFromContent(element, &info) != QEM_S_OK || !status.m_bytes.IsEmpty()) return 0;
    m_lPkiStatus = static_cast<LONG>(status.m_dwValue);

    // Both statusString and failInfo are optional, so one tag is read ahead and the next is
    // fetched only after a statusString was consumed.
    LONG tag = element.ReadTlv(info);
    if (tag == kTagSequence) {  // statusString PKIFreeText
      CqemDerCursor text = Inside(info);
      while (element.ReadTlv(text) == kTagUtf8String) {
        if (!m_statusText.IsEmpty()) m_statusText.Append("\r\n");
        if (m_statusText.AppendContent(element, &text) != 1) throw std::bad_alloc();
      }
      tag = element.ReadTlv(info);
    }
    if (tag == kTagBitString && element.GetTlvContent(m_failInfo, info) != 1)
      throw std::bad_alloc();

    // Continues after the whole PKIStatusInfo, however far info got inside it.
    CqemDerCursor token = first;
    if (element.ReadTlv(token) == kTagSequence) {
      CqemString tokenElement;
      if (element.GetTlv(tokenElement, token) != 1) throw std::bad_alloc();
      return ReadToken(tokenElement);
    }
  }
  // No token where one is expected: a refusal or a waiting answer is a decoded response.
  return m_lPkiStatus != -1 && m_lPkiStatus >= 2 ? 0x21000001u : 0;
}

DWORD CqemTimeStampToken::ReadToken(const CqemString& element) {
  // The token is decoded from the member's copy, since element may be a local string of
  // ReadStatusAndToken.
  m_tokenElement.Assign(element);
  if (m_tokenElement.GetLength() != element.GetLength()) throw std::bad_alloc();
  CqemA1InputString input(m_tokenElement.GetData(), m_tokenElement.GetLength());
  CqemA1Cursor cursor;
  const DWORD rc = m_tokenInfo.Read(input, cursor);
  // With another result the kind remains kUnusable, as ClearDecoded set it.
  if (rc == QEM_S_OK) m_bKind = kTstInfo;
  return rc;
}
