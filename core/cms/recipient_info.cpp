// CqemRecipientInfo: reading the key-transport and key-agreement forms, writing key transport.
#include "core/cms/recipient_info.h"

#include "core/base/result_codes.h"
#include "core/cms/internal/der_file_walk.h"
#include "core/cms/internal/der_writer.h"
#include "core/cms/internal/stream_walk.h"
#include "core/der/a1_cursor.h"
#include "core/der/der_file.h"
#include "core/ident/oid_to_id.h"

using qem::cms::ElementEnd;
using qem::cms::ElementSize;
using qem::cms::ReadAt;

namespace {

// These are whole identifier octets, so one comparison checks class, form and number together:
// 0x30 is a constructed SEQUENCE, and 0xA1 is context class (0x80) plus constructed (0x20) plus
// number 1.
constexpr LONG kKeyTransport = 0x30;
constexpr LONG kKeyAgreement = 0xA1;

// The suite id of the OID at the start of an AlgorithmIdentifier's content (or of the whole
// SEQUENCE).
LONG IdOfAlgorithm(const CqemString& algorithm) {
  // A bare AlgorithmIdentifier content starts with the OID's tag 0x06, so a first octet of 0x30
  // can only be the whole SEQUENCE: 30 0D 06 09 ... goes through as it is, 06 09 ... is wrapped
  // first. The length test must stay in front of the access to octet 0.
  if (algorithm.GetLength() > 0 && algorithm.GetData()[0] == 0x30)
    return qem::cms::AlgorithmId(algorithm);
  CqemString wrapped;
  // -1 is also the initial value of m_lKeyEncryptionAlgorithmId, so a failed wrap leaves the same
  // id as an algorithm that was never set.
  if (algorithm.WrapTlv(0x30, wrapped) != 1) return -1;
  return qem::cms::AlgorithmId(wrapped);
}

// The key-agreement originator [0]: with [1] originatorKey the BIT STRING's content behind the
// key's algorithm SEQUENCE; any other form gives nothing.
bool ReadOriginator(CqemDerFile& file, CqemString& publicKey) {
  // The file holds one current element and ReadAt replaces it, so each parent's end is taken
  // before stepping into its first child.
  const DWORD end = ElementEnd(file);
  // True lets the caller go on with publicKey untouched; false is kept for an originatorKey whose
  // own fields are wrong.
  if (ReadAt(file, file.GetContentStart(), end) != 0xA1) return true;
  const DWORD keyEnd = ElementEnd(file);
  if (ReadAt(file, file.GetContentStart(), keyEnd) != 0x30) return false;
  if (ReadAt(file, ElementEnd(file), keyEnd) != 0x03) return false;
  return file.GetContent(publicKey) == QEM_S_OK;
}

bool ReadKeyAgreement(CqemDerFile& file, CqemRecipientInfo& record) {
  const DWORD end = ElementEnd(file);
  if (ReadAt(file, file.GetContentStart(), end) != 0x02 ||
      file.ReadSmallNumber(record.m_version) != QEM_S_OK)
    return false;
  DWORD position = ElementEnd(file);
  if (ReadAt(file, position, end) != 0xA0) return false;
  // The originator's end is saved here because ReadOriginator moves the file into its children;
  // the walk resumes from this position afterwards.
  position = ElementEnd(file);
  if (!ReadOriginator(file, record.m_encryptedKey)) return false;
  LONG tag = ReadAt(file, position, end);
  // A [1] here is the optional ukm: it is stepped over, and tag then belongs to the element behind
  // it, which must be the algorithm SEQUENCE.
  if (tag == 0xA1) tag = ReadAt(file, ElementEnd(file), end);
  if (tag != 0x30 || file.GetContent(record.m_keyEncryptionAlgorithm) != QEM_S_OK) return false;
  record.m_lKeyEncryptionAlgorithmId = IdOfAlgorithm(record.m_keyEncryptionAlgorithm);
  if (ReadAt(file, ElementEnd(file), end) != 0x30) return false;
  // Only the first RecipientEncryptedKey, and only its issuerAndSerialNumber form.
  const DWORD keysEnd = ElementEnd(file);
  if (ReadAt(file, file.GetContentStart(), keysEnd) != 0x30) return false;
  const DWORD keyEnd = ElementEnd(file);
  if (ReadAt(file, file.GetContentStart(), keyEnd) != 0x30 || file.GetTlv(record.m_rid) != QEM_S_OK)
    return false;
  // The wrapped key only has to be present as an OCTET STRING. Its bytes are not stored, because
  // m_encryptedKey already holds the originator's key bits in this form.
  return ReadAt(file, ElementEnd(file), keyEnd) == 0x04;
}

bool ReadKeyTransport(CqemDerFile& file, CqemRecipientInfo& record) {
  // Each field is looked for at the end of the one before and must lie inside this end, so the
  // reads have to stay in the order of the structure. A fault on the way returns false with the
  // earlier fields already set in the record.
  const DWORD end = ElementEnd(file);
  if (ReadAt(file, file.GetContentStart(), end) != 0x02 ||
      file.ReadSmallNumber(record.m_version) != QEM_S_OK)
    return false;
  // Only a SEQUENCE is taken as rid, so a recipient named by a subjectKeyIdentifier (tag 0x80)
  // ends in false.
  if (ReadAt(file, ElementEnd(file), end) != 0x30 || file.GetTlv(record.m_rid) != QEM_S_OK)
    return false;
  if (ReadAt(file, ElementEnd(file), end) != 0x30 ||
      file.GetContent(record.m_keyEncryptionAlgorithm) != QEM_S_OK)
    return false;
  record.m_lKeyEncryptionAlgorithmId = IdOfAlgorithm(record.m_keyEncryptionAlgorithm);
  return ReadAt(file, ElementEnd(file), end) == 0x04 &&
         file.GetContent(record.m_encryptedKey) == QEM_S_OK;
}

}  // namespace

DWORD CqemRecipientInfo::ReadFromDerFile(CqemDerFile& file) {
  if (file.GetContentLength() == 0) return 0;
  const LONG tag = file.GetTag();
  if (tag == kKeyTransport) return ReadKeyTransport(file, *this) ? 1 : 0;
  if (tag == kKeyAgreement) return ReadKeyAgreement(file, *this) ? 1 : 0;
  // This is how a [2] record keeps its place in the list: it counts as read and is appended with
  // its fields at their defaults, the algorithm id still -1.
  return 1;
}

DWORD CqemRecipientInfo::ReadFromStream(CqemA1Input& input, const CqemA1Cursor& cursor) {
  // An indefinite-length element may carry a content length of 0 without being empty, so it is let
  // through.
  if (cursor.m_dwContentLength == 0 && !cursor.m_bIndefinite) return 0;
  // Key agreement is not read from a stream: 0xA1 also leaves here as a success with nothing read,
  // unlike in ReadFromDerFile.
  if (cursor.m_lTag != kKeyTransport) return QEM_S_OK;
  // The fields are walked with a separate cursor; the caller's stays on the record and can go on
  // to the next one from there.
  CqemA1Cursor field = qem::cms::Inside(cursor);
  if (field.ReadNext(input) != 0x02 || m_version.ReadFromStream(input, field) != QEM_S_OK) return 0;
  if (field.ReadNext(input) != 0x30 || field.GetTlv(input, m_rid) != QEM_S_OK) return 0;
  if (field.ReadNext(input) != 0x30 ||
      field.GetContent(input, m_keyEncryptionAlgorithm) != QEM_S_OK)
    return 0;
  m_lKeyEncryptionAlgorithmId = IdOfAlgorithm(m_keyEncryptionAlgorithm);
  if (field.ReadNext(input) != 0x04 || field.GetContent(input, m_encryptedKey) != QEM_S_OK)
    return 0;
  return QEM_S_OK;
}

void CqemRecipientInfo::SetKeyEncryptionAlgorithm(const CqemString& algorithm) {
  m_keyEncryptionAlgorithm = algorithm;
  // The id is derived anew with every store, so that it stays in step with the bytes; both forms
  // are accepted, as AlgorithmIsWrapped tells them apart when encoding.
  m_lKeyEncryptionAlgorithmId = IdOfAlgorithm(algorithm);
}

bool CqemRecipientInfo::AlgorithmIsWrapped() const noexcept {
  return m_keyEncryptionAlgorithm.GetLength() > 0 && m_keyEncryptionAlgorithm.GetData()[0] == 0x30;
}

ULONGLONG CqemRecipientInfo::ContentLength(const CqemString& version) const {
  // This sum must match what EncodeDer appends, since it becomes the length in the header. With a
  // version of 3 bytes, a rid of 50, an algorithm content of 13 (15 with its header) and a key of
  // 256 (260 with its header) it gives 328, and the whole element takes 332.
  const ULONGLONG algorithm = AlgorithmIsWrapped()
                                  ? m_keyEncryptionAlgorithm.GetLength()
                                  : ElementSize(m_keyEncryptionAlgorithm.GetLength());
  return version.GetLength() + m_rid.GetLength() + algorithm +
         ElementSize(m_encryptedKey.GetLength());
}

ULONGLONG CqemRecipientInfo::GetEncodedLength() const {
  CqemString version;
  CqemDerInteger copy = m_version;
  if (copy.Encode(version) != 1) return 0;
  return ElementSize(ContentLength(version));
}

DWORD CqemRecipientInfo::EncodeDer(CqemString& out) const {
  using namespace qem::cms;
  CqemString version;
  CqemDerInteger copy = m_version;
  if (copy.Encode(version) != 1) return QEM_E_MEMORY;
  // The header goes out before the content, so its length is computed up front. After a failed
  // step the later ones are skipped, and out may keep the part already appended.
  DWORD r = AppendHeader(out, 0x30, ContentLength(version));
  if (r == 1) r = AppendBytes(out, version);
  if (r == 1) r = AppendBytes(out, m_rid);
  if (r == 1)
    r = AlgorithmIsWrapped() ? AppendBytes(out, m_keyEncryptionAlgorithm)
                             : AppendElement(out, 0x30, m_keyEncryptionAlgorithm);
  if (r == 1) r = AppendElement(out, 0x04, m_encryptedKey);
  return r;
}

DWORD CqemRecipientInfo::WriteDer(HANDLE file) const {
  CqemString encoded;
  // The element is built completely in memory first, so a failed encoding writes nothing to the
  // file.
  const DWORD made = EncodeDer(encoded);
  if (made != 1) return made;
  qem::cms::HandleWriter writer(file);
  writer.Write(encoded);
  return writer.GetResult();
}
