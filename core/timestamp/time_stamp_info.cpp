// CqemTimeStampInfo: the TSTInfo walk.
#include "core/timestamp/time_stamp_info.h"

#include <new>

#include "core/base/der_cursor.h"
#include "core/der/der_integer.h"
#include "core/der/der_tags.h"

namespace {


// A cursor placed on the first content byte of the element outer read last.
CqemDerCursor Inside(const CqemDerCursor& outer) {
  // Starting inner from outer leaves outer where it is, so the caller can step into an element and
  // later go on to the one after it.
  CqemDerCursor inner;
  inner.SetToElement(outer);
  return inner;
}

// Copies the whole element, tag and length included. A failed copy becomes bad_alloc, which
// ReadTstInfo turns into its 0 result.
void CopyTlv(const CqemString& source, const CqemDerCursor& c, CqemString& out) {
  if (source.GetTlv(out, c) != 1) throw std::bad_alloc();
}

// An accuracy part: an INTEGER, a primitive [n] holding the integer's content (RFC 3161's
// module is IMPLICIT TAGS) or a constructed [n] around an INTEGER.
bool ReadAccuracyPart(const CqemString& source, const CqemDerCursor& c, LONG& out) {
  CqemDerInteger value;
  DWORD rc;
  if (c.m_lTag & 0x20) {
    rc = value.ReadDer(source, &c);
  } else {
    // Between one and four content bytes are accepted here, so 80 01 64 gives 100, while an empty
    // part or one of five bytes fails the walk.
    if (c.m_dwContentLength == 0 || c.m_dwContentLength > 4) return false;
    rc = value.SetFromContent(source, &c);
  }
  if (rc != QEM_S_OK || !value.m_bytes.IsEmpty()) return false;
  out = static_cast<LONG>(value.m_dwValue);
  return true;
}

}  // namespace

// Leaves tstContent alone; only Clear frees that buffer.
void CqemTimeStampInfo::ClearTstInfo() noexcept {
  tstVersion = 0;
  policy.Free();
  messageImprint.Free();
  hashAlgorithm.Free();
  hashedMessage.Free();
  tstSerial.Free();
  genTime = CqemTime();
  hasAccuracy = 0;
  accuracySeconds = accuracyMillis = accuracyMicros = 0;
  nonce.Free();
  tsaName.m_der.Free();
  tsaName.m_bKind = 255;
  tsaName.m_value.Free();
  tsaName.m_otherNameOid.Free();
  extensionsElement.Free();
  tstExtensions.DeleteAll();
  ordering = 0;
}

void CqemTimeStampInfo::Clear() noexcept {
  // The qualified call clears the base part; an unqualified Clear() here would call this method
  // again without end.
  CqemSignedData::Clear();
  ClearTstInfo();
  tstContent.Free();
}

// On a 0 result the fields read before the failure keep their values, so callers must go by the
// return value and not by whether a field is filled.
DWORD CqemTimeStampInfo::ReadTstInfo(const CqemString& content) noexcept {
  try {
    ClearTstInfo();
    tstContent.Assign(content);
    // A copy that came out short shows up as a length mismatch, and the walk stops before reading
    // it.
    if (tstContent.GetLength() != content.GetLength()) return 0;
    const CqemString& s = tstContent;

    CqemDerCursor outer;
    if (s.ReadTlv(outer) != kTagSequence) return 0;
    CqemDerCursor c = Inside(outer);

    if (s.ReadTlv(c) != kTagInteger) return 0;
    CqemDerInteger version;
    if (version.SetFromContent(s, &c) != QEM_S_OK || !version.m_bytes.IsEmpty() ||
        version.m_dwValue != 1)
      return 0;
    tstVersion = 1;

    if (s.ReadTlv(c) != kTagOid) return 0;
    CopyTlv(s, c, policy);

    if (s.ReadTlv(c) != kTagSequence) return 0;
    CopyTlv(s, c, messageImprint);
    // The imprint has its own cursor, so c stays on the messageImprint element and its next
    // ReadTlv reaches the serial number.
    CqemDerCursor imprint = Inside(c);
    if (s.ReadTlv(imprint) != kTagSequence) return 0;
    CopyTlv(s, imprint, hashAlgorithm);
    if (s.ReadTlv(imprint) != kTagOctetString) return 0;
    CopyTlv(s, imprint, hashedMessage);

    if (s.ReadTlv(c) != kTagInteger) return 0;
    CopyTlv(s, c, tstSerial);

    const LONG timeTag = s.ReadTlv(c);
    if (timeTag != kTagUtcTime && timeTag != kTagGeneralizedTime) return 0;
    CqemString timeElement;
    CopyTlv(s, c, timeElement);
    if (genTime.ReadDer(timeElement) != QEM_S_OK) return 0;

    // From here tag holds the next element not yet used. A block that matches consumes it and
    // reads another; one that doesn't passes it on. With only a nonce present, 0x02 skips the
    // accuracy and ordering tests and is taken by the nonce block. An ordering placed after the
    // nonce matches nothing further down and ends in 0.
    LONG tag = s.ReadTlv(c);
    if (tag == kTagSequence) {
      hasAccuracy = 1;
      CqemDerCursor part = Inside(c);
      // The same look-ahead runs inside the accuracy: 30 03 80 01 64 has no seconds, so 0x80 goes
      // straight to the millis, which become 100. Micros before millis leave 0x80 unused and fail
      // the test for -1.
      LONG partTag = s.ReadTlv(part);
      if (partTag == kTagInteger) {
        if (!ReadAccuracyPart(s, part, accuracySeconds)) return 0;
        partTag = s.ReadTlv(part);
      }
      if (partTag == 0x80 || partTag == 0xA0) {
        if (!ReadAccuracyPart(s, part, accuracyMillis)) return 0;
        partTag = s.ReadTlv(part);
      }
      if (partTag == 0x81 || partTag == 0xA1) {
        if (!ReadAccuracyPart(s, part, accuracyMicros)) return 0;
        partTag = s.ReadTlv(part);
      }
      if (partTag != -1) return 0;
      tag = s.ReadTlv(c);
    }
    if (tag == kTagBoolean) {
      if (c.m_dwContentLength != 1) return 0;
      // Any non-zero byte counts as true; without the element, ordering keeps the 0 set by
      // ClearTstInfo.
      ordering = s.GetData()[c.m_dwContentOffset] != 0 ? 1 : 0;
      tag = s.ReadTlv(c);
    }
    if (tag == kTagInteger) {
      // Unlike tstSerial, the nonce is kept without its tag and length, and ListFields relies on
      // that when it prints it.
      if (s.GetTlvContent(nonce, c) != 1) throw std::bad_alloc();
      tag = s.ReadTlv(c);
    }
    if (tag == 0xA0) {
      // The GeneralName is a CHOICE, so [0] is an explicit tag around it.
      CqemDerCursor name = Inside(c);
      if (s.ReadTlv(name) < 0) return 0;
      // m_der must be filled first, since ReadDer takes no argument and works from the name object
      // itself.
      CopyTlv(s, name, tsaName.m_der);
      if (tsaName.ReadDer() != QEM_S_OK) return 0;
      tag = s.ReadTlv(c);
    }
    if (tag == 0xA1) {
      if (s.GetTlvContent(extensionsElement, c) != 1) throw std::bad_alloc();
      // [1] is an implicit tag in place of the SEQUENCE OF: put the SEQUENCE back to read it.
      CqemString extensions;
      if (extensionsElement.WrapTlv(kTagSequence, extensions) != 1) throw std::bad_alloc();
      tstExtensions.ReadDer(extensions);
      tag = s.ReadTlv(c);
    }
    return tag == -1 ? 0x21000001u : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
