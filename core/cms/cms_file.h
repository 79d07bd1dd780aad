// CqemCmsFile: the kernel's holder of one signature document and the data it signs.
#pragma once

#include "core/base/byte_string.h"
#include "core/cms/signed_data.h"
#include "core/ident/suite_ids.h"
#include "platform/os/types.h"

class CqemCmsFile {
 public:
  CqemCmsFile() = default;
  CqemCmsFile(const CqemCmsFile&) = delete;
  CqemCmsFile& operator=(const CqemCmsFile&) = delete;
  virtual ~CqemCmsFile();

  // Every load clears m_bChecked and starts from an empty document.

  // No load answers 0: bytes that are no SignedData answer 0xE100FFFC (the reader's 0), or the
  // reader's own failure code.

  // A detached signature from its file (found beside the document when signaturePath is
  // empty), with the document file as its content; then the SHA-1 digest of the content.
  // 0xEFFF0002 when there is no signature file (a document alone is no signature); 0xE100FFFC
  // when the signature holds content itself or does not read; a document that cannot be
  // opened, and other open failures, as 0xEFFF0000 | error; else the digest's result.
  DWORD Load(const CqemString& documentPath, const CqemString& signaturePath);
  // An attached signature from its file, then the SHA-1 digest of the content.
  DWORD LoadSignature(const CqemString& signaturePath);
  // The signature from memory, then the SHA-1 digest of the content.
  DWORD LoadFromMemory(const void* data, DWORD length);
  // The signature from memory with its detached content in memory: 0xE100FFFC when the
  // signature holds content itself, else the content source's result.
  DWORD LoadFromMemoryWithData(const void* data, DWORD length, const CqemString& detachedData);
  // The signature from memory, no digest.
  DWORD ReadFromMemory(const void* data, DWORD length);
  // The document file as the content, then the SHA-1 digest.
  DWORD SetDocument(const CqemString& documentPath);
  // The content bytes in memory: 1.
  DWORD SetData(const CqemString& data);

  // Saves the document (cms_file_save.cpp); the two top bits of mode choose. Without a
  // signature path, or with 10: the attached signature to targetPath. 11: first the content
  // itself to targetPath, then as 00 and 01: the detached signature to *signaturePath unless it
  // is empty (then the content's result). Every file is written beside its target and renamed
  // over it, so a failed save leaves the old file. 0x21000001; 0xE100FFFC
  // for an empty target, a target that is the content's own file, or 00/01 with an empty
  // signature path; the writer's failure; create and rename failures as 0xEFFF0000 | error.
  DWORD Save(const CqemString& targetPath, const CqemString* signaturePath, DWORD mode);

  CqemSignedData m_signedData;
  BYTE m_bChecked = 0;

 private:
  void Reset();
  // The content's digest in its first SHA-2 signer's algorithm, else SHA-1 (a read of a file
  // in a job also serves the digests its other signers are checked with later).
  DWORD DigestContent();
};
