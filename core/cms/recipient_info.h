// CqemRecipientInfo: one RecipientInfo of an EnvelopedData (RFC 5652 6.2).
#pragma once

#include "core/base/byte_string.h"
#include "core/der/der_integer.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;
class CqemDerFile;

class CqemRecipientInfo final {
 public:
  CqemRecipientInfo() = default;
  CqemRecipientInfo(const CqemRecipientInfo&) = delete;
  CqemRecipientInfo& operator=(const CqemRecipientInfo&) = delete;
  ~CqemRecipientInfo() = default;

  // Reads the element the file read last. Key transport (SEQUENCE): version, the
  // issuerAndSerialNumber rid kept whole, the keyEncryptionAlgorithm's content, the
  // encryptedKey's content. Key agreement ([1]): version, the [0] originator (with an
  // originatorKey its BIT STRING content becomes m_encryptedKey), an optional [1] ukm skipped,
  // the keyEncryptionAlgorithm, and the issuerAndSerialNumber of the first
  // RecipientEncryptedKey as rid. 1; 0 for an empty element or an element of the wrong kind on
  // the way; 1 with nothing read for any other kind of record (KEK and others).
  DWORD ReadFromDerFile(CqemDerFile& file);

  // Reads the key-transport SEQUENCE the cursor read last, with the same fields. 0x21000001;
  // 0 for an empty element or a field of the wrong kind; 0x21000001 with nothing read for
  // another tag.
  DWORD ReadFromStream(CqemA1Input& input, const CqemA1Cursor& cursor);

  // Stores the keyEncryptionAlgorithm (the whole AlgorithmIdentifier or its content) and its id.
  void SetKeyEncryptionAlgorithm(const CqemString& algorithm);

  // The key-transport element as written: SEQUENCE { version, rid, keyEncryptionAlgorithm as a
  // SEQUENCE, OCTET STRING encryptedKey }.
  ULONGLONG GetEncodedLength() const;
  // Appends it: 1, or 0xE100FFFA.
  DWORD EncodeDer(CqemString& out) const;
  // Writes it to an open file: 1, or the status of the first write that failed.
  DWORD WriteDer(HANDLE file) const;

  CqemDerInteger m_version;
  CqemString m_rid;                     // the issuerAndSerialNumber element
  CqemString m_keyEncryptionAlgorithm;  // its content as read (or the whole SEQUENCE as stored)
  LONG m_lKeyEncryptionAlgorithmId = -1;
  CqemString m_encryptedKey;  // key agreement: the originator's public key bits

 private:
  ULONGLONG ContentLength(const CqemString& version) const;
  bool AlgorithmIsWrapped() const noexcept;
};
