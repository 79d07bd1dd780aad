// Attribute certificates and their holders, and the CRL distribution point of a certificate.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cert/dist_point_list.h"
#include "core/cert/extension.h"
#include "core/cert/extension_list.h"
#ifndef QEM_CONNECTOR_BUILD
#include "core/config/options_client.h"
#endif
#include "core/ident/suite_ids.h"
#include "platform/os/file.h"
#include "platform/os/find_file.h"

namespace {

// One DER element at data[pos] within end: its tag, where its content starts and its length.
struct Tlv {
  BYTE tag = 0;
  size_t start = 0;    // of the element
  size_t content = 0;  // of its content
  size_t length = 0;   // of its content
  // One past the last content byte, which is also where the next sibling element starts; callers
  // pass it as the position of the following read.
  size_t End() const { return content + length; }
};

// Reads the header at pos and checks that the whole element, not just its header, fits before end.
// The tag is taken as a single byte. The fields are meant for use only after true, since tag and
// start are written before the length is checked.
bool ReadTlv(const BYTE* data, size_t end, size_t pos, Tlv& tlv) noexcept {
  if (pos + 2 > end) return false;
  tlv.start = pos;
  tlv.tag = data[pos++];
  const BYTE first = data[pos++];
  size_t length = first;
  if (first & 0x80) {
    const size_t count = first & 0x7F;
    // Long form: the low seven bits count the length bytes that follow. For 30 82 01 F4 at
    // position 0, count is 2, length becomes 0x01F4 = 500, content 4 and End() 504. A count of 0
    // (indefinite length) is refused, and more than four bytes too, so the shifts stay within 32
    // bits.
    if (count == 0 || count > 4 || end - pos < count) return false;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = (length << 8) | data[pos++];
  }
  // Compared by subtraction because pos is at most end here, whereas pos + length could wrap where
  // size_t has 32 bits.
  if (length > end - pos) return false;
  tlv.content = pos;
  tlv.length = length;
  return true;
}

// The content of a SEQUENCE element that fills image: Name followed by serial INTEGER.
bool ContentOfSequence(const CqemString& image, CqemString& content) {
  const BYTE* data = reinterpret_cast<const BYTE*>(image.GetData());
  Tlv outer;
  if (!data || !ReadTlv(data, image.GetLength(), 0, outer) || outer.tag != 0x30) return false;
  // Only the outer header is dropped, which leaves the form HolderReference builds: Name and
  // serial side by side without a wrapper. The two can then be compared byte by byte.
  return CqemSucceeded(content.SetBytes(data + outer.content, static_cast<DWORD>(outer.length)));
}

// Name + serial INTEGER of an attribute certificate's holder element: the baseCertificateID
// ([0], or a SEQUENCE) holding issuer GeneralNames and the serial.
bool HolderReference(const CqemString& holder, CqemString& out) {
  const BYTE* data = reinterpret_cast<const BYTE*>(holder.GetData());
  const size_t end = holder.GetLength();
  Tlv outer, names, serial, general;
  if (!data || !ReadTlv(data, end, 0, outer) || (outer.tag != 0xA0 && outer.tag != 0x30))
    return false;
  // Each inner read is bounded by the End() of its parent, so a child whose length runs past its
  // parent is refused even when the image has more bytes.
  if (!ReadTlv(data, outer.End(), outer.content, names) || names.tag != 0x30) return false;
  if (!ReadTlv(data, outer.End(), names.End(), serial) || serial.tag != 0x02) return false;
  // The issuer as the directoryName [4] among the GeneralNames: its content is the Name.
  size_t pos = names.content;
  while (ReadTlv(data, names.End(), pos, general) && general.tag != 0xA4) pos = general.End();
  // The loop also stops when the names run out, so a holder whose issuer has no directoryName
  // gives no reference.
  if (pos >= names.End() || general.tag != 0xA4) return false;
  Tlv name;
  // Name is a CHOICE, so the [4] tag is explicit and a complete SEQUENCE lies inside it. The copy
  // below runs from name.start to keep that SEQUENCE header, as an IssuerAndSerialNumber has it.
  if (!ReadTlv(data, general.End(), general.content, name) || name.tag != 0x30) return false;
  out.Free();
  if (out.AppendBytes(data + name.start, static_cast<DWORD>(name.End() - name.start)) != 1)
    return false;
  return out.AppendBytes(data + serial.start, static_cast<DWORD>(serial.End() - serial.start)) == 1;
}

// Each attribute certificate of folder whose holder reference equals ref, handed to take
// until it answers false. Exceptions end the scan.
template <typename Take>
void ScanAttributeCertificates(const std::string& folder, const CqemString& ref, Take take) {
  WIN32_FIND_DATAA found{};
  // The name pattern and the file names are simply appended, so folder must already end with a
  // separator; AttributeFolder sees to that.
  HANDLE search = FindFirstFileA((folder + "*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  try {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      CqemString image;
      const DWORD loaded = image.LoadFile((folder + found.cFileName).c_str());
      if (!CqemSucceeded(loaded) || image.IsEmpty()) continue;
      const BYTE* data = reinterpret_cast<const BYTE*>(image.GetData());
      Tlv element;
      if (!ReadTlv(data, image.GetLength(), 0, element) || element.tag != 0x30) continue;
      auto certificate = std::make_unique<CqemCertificate>();
      // Only the first element is copied, so bytes behind it in the file do not become part of
      // m_der, the image by which lists tell certificates apart.
      if (!CqemSucceeded(certificate->m_der.SetBytes(data, static_cast<DWORD>(element.End()))))
        continue;
      if (certificate->Decode() != 1) continue;
      if (certificate->m_bKind != CqemCertificate::kAttributeCertificate) continue;
      CqemString reference;
      // For an attribute certificate m_subjectName holds the holder element, not a plain Name.
      if (!HolderReference(certificate->m_subjectName, reference) || !reference.IsEqual(ref))
        continue;
      // Ownership passes to take whatever it answers.
      if (!take(std::move(certificate))) break;
    } while (FindNextFileA(search, &found));
  } catch (...) {
    qem::NoteCaught(__func__);
    // The scan ends with what it found so far.
  }
  // Stays behind the catch so that the search handle is closed after a full scan, an early break
  // and an exception alike.
  FindClose(search);
}

// A given folder wins even when it is empty, which then fails; only null falls back to the
// client's options, and in a connector build null fails.
bool AttributeFolder(const char* given, std::string& folder) {
  if (given) {
    folder = given;
  } else {
#ifndef QEM_CONNECTOR_BUILD
    CqemString path;
    if (!CqemSucceeded(CqemGetOptionsClient().GetAttributeCertificateFolder(path))) return false;
    folder = path.IsEmpty() ? "" : path.GetText();
#else
    return false;
#endif
  }
  if (folder.empty()) return false;
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return true;
}

}  // namespace

DWORD CqemCertificate::GetHolderIssuerAndSerial(CqemString& out) const noexcept {
  if (m_bKind != kAttributeCertificate) {
    const int rc = GetIssuerAndSerial(out);
    return static_cast<DWORD>(rc);
  }
  try {
    CqemString reference;
    if (!HolderReference(m_subjectName, reference)) return 0;
    // The SEQUENCE wrapper makes this comparable with the result of GetIssuerAndSerial, which
    // LinkHolder relies on.
    return CqemSucceeded(reference.WrapTlv(0x30, out)) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

// Copies the holder's subject only after both references were obtained and match exactly; before
// that m_holderSubject is left as it was. A reference that cannot be obtained returns its own
// status, which may be 0.
DWORD CqemCertificate::LinkHolder(const CqemCertificate* holder) noexcept {
  if (!holder || m_bKind != kAttributeCertificate) return QEM_E_INVALID_PARAMETER;
  CqemString own, theirs;
  DWORD rc = GetHolderIssuerAndSerial(own);
  if (rc != 1) return rc;
  rc = static_cast<DWORD>(holder->GetIssuerAndSerial(theirs));
  if (rc != 1) return rc;
  if (!own.IsEqual(theirs)) return QEM_E_INVALID_PARAMETER;
  if (!CqemSucceeded(m_holderSubject.SetBytes(holder->m_subjectName.GetData(),
                                              holder->m_subjectName.GetLength())))
    return QEM_E_MEMORY;
  return QEM_S_OK;
}

// Returns 0 both when nothing matches and when the folder or this certificate's reference cannot
// be obtained.
DWORD CqemCertificate::FindAttributeCertificates(CqemCertList* out, const char* folder) noexcept {
  if (!out) return 0;
  DWORD result = 0;
  try {
    std::string path;
    CqemString issuerAndSerial, ref;
    if (!AttributeFolder(folder, path)) return 0;
    if (GetIssuerAndSerial(issuerAndSerial) != 1 || !ContentOfSequence(issuerAndSerial, ref))
      return 0;
    ScanAttributeCertificates(path, ref, [&](std::unique_ptr<CqemCertificate> found) {
      const DWORD rc = out->AddUnique(std::move(found));
      // AddUnique answers 0 when an equal certificate was already listed and merged, which still
      // counts as found.
      if (rc == 0 || rc == QEM_S_OK) result = QEM_S_OK;
      return true;
    });
  } catch (...) {
    qem::NoteCaught(__func__);
  }
  return result;
}

DWORD CqemCertificate::HasAttributeCertificates(const char* folder) noexcept {
  DWORD result = 0;
  try {
    std::string path;
    CqemString issuerAndSerial, ref;
    if (!AttributeFolder(folder, path)) return 0;
    if (GetIssuerAndSerial(issuerAndSerial) != 1 || !ContentOfSequence(issuerAndSerial, ref))
      return 0;
    ScanAttributeCertificates(path, ref, [&](std::unique_ptr<CqemCertificate>) {
      result = QEM_S_OK;
      // One match settles the answer, so the scan stops; the certificate handed over is deleted
      // unused.
      return false;
    });
  } catch (...) {
    qem::NoteCaught(__func__);
  }
  return result;
}

DWORD CqemCertificate::GetCrlDistributionPoint() noexcept {
  // A distribution point stored earlier is kept, and the extensions are not searched again.
  if (!m_distributionPoints.m_der.IsEmpty()) return QEM_S_OK;
  try {
    CqemExtension* extension = nullptr;
    // n selects the occurrence of the extension, and the loop runs while the result exceeds it:
    // with a result of 1, n = 0 is tried and n = 1 ends the loop. An occurrence that does not
    // parse moves on to the next.
    for (WORD n = 0; m_extensions.FindExtension(kQemIdCrlDistributionPoints, &extension, n) > n;
         ++n) {
      if (!extension) continue;
      // extnValue is an OCTET STRING around the SEQUENCE OF DistributionPoint.
      const BYTE* data = reinterpret_cast<const BYTE*>(extension->m_value.GetData());
      Tlv octets;
      if (!data || !ReadTlv(data, extension->m_value.GetLength(), 0, octets) || octets.tag != 0x04)
        continue;
      CqemString value;
      if (!CqemSucceeded(value.SetBytes(data + octets.content, static_cast<DWORD>(octets.length))))
        continue;
      CqemDistPointList points;
      if (points.ReadDer(value) != QEM_S_OK) continue;
      const CqemDistPoint* first = points.GetAt(0);
      if (!first || first->m_der.IsEmpty()) continue;
      // first belongs to the local list points, so its bytes are copied into the member before
      // being decoded there. Further points of the same extension are not looked at.
      if (!CqemSucceeded(m_distributionPoints.m_der.SetBytes(first->m_der.GetData(),
                                                             first->m_der.GetLength())))
        return QEM_E_MEMORY;
      return m_distributionPoints.ReadDer();
    }
  } catch (...) {
    qem::NoteCaught(__func__);
  }
  return 0;
}
