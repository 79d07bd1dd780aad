// The export of certificates without revocation list into the CRL request folder.
#include <new>
#include <string>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/ca_list_file.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cert/internal/cert_text.h"
#include "core/hash/sha1.h"
#include "core/cert/der_value_text.h"
#include "platform/os/file.h"

namespace {

// Issuer trees are finite copies, but a bound keeps a damaged one from recursing without end.
constexpr int kMaxDepth = 32;

// Searching resumes behind the inserted text, so a replacement that contains from is not replaced
// again. from must not be empty, as an empty string is found at every position.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

// Writes image to path through a temp file beside it: true when the file now holds it.
bool WriteReplacing(const CqemString& image, const std::string& path) {
  // Beside the target, so the move stays on one volume and is a plain rename.
  const std::string temp = path + ".tmp";
  HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Flushed before the rename, so that path does not come to name a file whose bytes are still in
  // the cache.
  const bool written = image.WriteToHandle(file) == 1 && FlushFileBuffers(file);
  // Opened with share mode 0: while this handle is open, neither the move nor the delete below
  // could succeed.
  CloseHandle(file);
  if (written && MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileA(temp.c_str());
  return false;
}

// folder is put before the name as it stands, so it must end with a separator.
bool Export(const CqemCertificate& certificate, const std::string& folder) {
  CqemString name;
  if (certificate.GetCrlRequestFileName(name) != 1) return false;
  return WriteReplacing(certificate.m_der, folder + std::string(qem::cert::View(name)));
}

// Every level writes into the same pkds folder; depth only counts the recursion, so levels 0 to 31
// are written.
void ExportIssuers(const CqemCertificate& certificate, const std::string& pkds, int depth) {
  if (depth >= kMaxDepth) return;
  for (DWORD i = 0; i < certificate.m_issuers.GetCount(); ++i) {
    const CqemCertificate* issuer = certificate.m_issuers.GetAt(i);
    if (issuer && Export(*issuer, pkds)) ExportIssuers(*issuer, pkds, depth + 1);
  }
}

}  // namespace

DWORD CqemCertificate::GetCrlRequestFileName(CqemString& out) const noexcept {
  try {
    CqemString subject;
#ifdef QEM_CONNECTOR_BUILD
    (void)CqemSetDerText(subject, m_subjectName);
#else
    (void)m_subject.GetText(subject);
#endif
    std::string text(qem::cert::View(subject));
    ReplaceAll(text, " = ", "=");
    // CR LF goes before the lone LF, else a CR would stay in front of each comma. "CN = A\r\nO =
    // B\r\n" ends as "CN=A,O=B" once the loop below has dropped the last comma.
    ReplaceAll(text, "\r\n", ",");
    ReplaceAll(text, "\n", ",");
    while (!text.empty() && text.back() == ',') text.pop_back();
    out.SetText(text.c_str());
    // Text went in but nothing arrived: SetText reports lack of memory only this way here.
    if (!text.empty() && out.IsEmpty()) return QEM_E_MEMORY;
    (void)out.MakeFileNameSafe();
    // Measured without ".cer". A shortened name has 64 + 1 + 40 = 105 characters, and the hash
    // keeps apart certificates whose subjects begin alike.
    if (out.GetLength() > 123) {
      CqemSha1 sha;
      sha.Init();
      sha.Update(m_der.GetData(), static_cast<LONG>(m_der.GetLength()));
      sha.Final();
      BYTE digest[20] = {};
      if (sha.GetDigest(digest) != QEM_S_OK) return QEM_E_MEMORY;
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string shortened(qem::cert::View(out).substr(0, 64));
      shortened += '-';
      for (BYTE b : digest) {
        shortened += kHex[b >> 4];
        shortened += kHex[b & 0x0F];
      }
      out.SetText(shortened.c_str());
    }
    out.Append(".cer");
    return 1;
  } catch (const std::bad_alloc&) {
    out.Free();
    return QEM_E_MEMORY;
  }
}

void CqemCertificate::ExportForCrlRequest() noexcept {
  try {
    CqemString folder;
    if (CqemGetCrlRequestFolder(folder) != QEM_S_OK) return;
    const std::string base(qem::cert::View(folder));
    // CreateFileA makes no folders, so without an existing "PKDs/" no issuer is written.
    if (Export(*this, base)) ExportIssuers(*this, base + "PKDs/", 0);
  } catch (...) {
    qem::NoteCaught(__func__);
    // An export that cannot be finished leaves the files written so far.
  }
}
