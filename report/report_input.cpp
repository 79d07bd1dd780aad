// Reading the kernel's verification texts back, and the status rules of the report.
#include "report/report_input.h"

#include <new>
#include <string>

#include "core/base/result_codes.h"
#include "core/cms/signer_info.h"
#include "core/config/language_dlls.h"
#include "core/base/der_cursor.h"
#include "core/der/time_value.h"
#include "core/ident/oid_text.h"
#include "core/ident/oid_to_id.h"
#include "platform/contract/verify_codes.h"
#include "platform/os/sysinfo.h"
#include "report/report_data.h"
#include "report/report_ids.h"
#include "report/report_job.h"

namespace {

constexpr LONG kIdRestrictionAttribute = 1042;  // 1.3.36.8.3.15
constexpr LONG kTagUtf8String = 12;

std::string Std(const CqemString& text) { return std::string(text.GetText(), text.GetLength()); }
CqemString Cq(const std::string& text) {
  CqemString out;
  if (out.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1 && !text.empty()) throw std::bad_alloc();
  return out;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// CR LF removed, tabs as spaces.
std::string Cleaned(std::string text) {
  ReplaceAll(text, "\r\n", "");
  for (char& c : text)
    if (c == '\t') c = ' ';
  return text;
}

// The block of lines after a heading: from E + 3 to the first line end after E + 1 that no
// tab follows; CR LF removed and each tab as CR LF and three spaces.
bool Block(const std::string& text, const std::string& heading, std::string& out) {
  if (heading.empty()) return false;
  const size_t d = text.find(heading);
  if (d == std::string::npos) return false;
  const size_t e = text.find("\r\n\t", d + 1);
  if (e == std::string::npos) return false;
  size_t end = text.size();
  for (size_t at = text.find("\r\n", e + 1); at != std::string::npos; at = text.find("\r\n", at + 1)) {
    if (at + 2 >= text.size() || text[at + 2] != '\t') {
      end = at;
      break;
    }
  }
  std::string block = e + 3 <= end ? text.substr(e + 3, end - (e + 3)) : std::string();
  ReplaceAll(block, "\r\n", "");
  ReplaceAll(block, "\t", "\r\n   ");
  out = block;
  return true;
}

}  // namespace

CqemString CqemReportInput::Text(UINT number) const {
  CqemString text;
  if (m_pTexts) static_cast<void>(m_pTexts->FindText(number, text));
  return text;
}

DWORD CqemReportInput::ParseSignatureText(const CqemString& source, bool flag, CqemReportHeader& header,
                                          CqemReportSignature& signature) const {
  const std::string text = Std(source);
  // 1. Trust level.
  size_t keyword = std::string::npos;
  for (const char* word : {"Vertrauensbasis:", "Trust basis:", "base di fiducia"}) {
    keyword = text.find(word);
    if (keyword != std::string::npos) break;
  }
  if (keyword == std::string::npos) {
    signature.m_trustLevel.Free();
  } else {
    const size_t l1 = text.find("\r\n", keyword + 1);
    size_t l2 = l1 == std::string::npos ? l1 : text.find("\r\n", l1 + 2);
    if (l2 != std::string::npos && l2 + 3 < text.size() && text[l2 + 3] == '(') l2 = text.find("\r\n", l2 + 2);
    if (l2 != std::string::npos) signature.m_trustLevel = Cq(Cleaned(text.substr(l1, l2 - l1)));
  }
  // 2. The invalid mark.
  const std::string mark = Std(Text(4156));
  if (!mark.empty() && text.find(mark) != std::string::npos && flag) {
    header.m_resultLetter.SetText("n");
    header.SetSummaryLine2(Text(4101));
  }
  // 3. and 4. Hash verification and signature check.
  std::string block;
  if (Block(text, Std(Text(4151)), block) && !signature.m_hashResult.IsEqualText("direct"))
    signature.m_hashResult = Cq(block);
  if (Block(text, Std(Text(4155)), block)) signature.m_signatureCheck = Cq(block);
  // 5. Certificate note.
  std::string notes[2] = {Std(Text(5007)), Std(Text(5006))};
  size_t at = std::string::npos;
  for (std::string& note : notes) {
    ReplaceAll(note, "%1.", "");
    if (note.empty()) continue;
    at = text.find(note);
    if (at != std::string::npos) break;
  }
  if (at != std::string::npos) {
    const size_t end = text.find("\r\n", at);
    if (end != std::string::npos) signature.m_certificateNote = Cq(text.substr(at, end - at));
  }
  return QEM_S_OK;
}

DWORD CqemReportInput::ParseValidity(const CqemString& source, CqemReportSignature& signature) {
  const std::string text = Std(source);
  size_t keyword = text.find("Gültigkeit:");
  if (keyword == std::string::npos) keyword = text.find("Validity:");
  if (keyword == std::string::npos) return QEM_S_OK;
  const size_t l1 = text.find("\r\n", keyword + 1);
  if (l1 == std::string::npos) return QEM_S_OK;
  const size_t l2 = text.find("\r\n", l1 + 2);
  if (l2 == std::string::npos) return QEM_S_OK;
  signature.m_validity1 = Cq(Cleaned(text.substr(l1, l2 - l1)));
  const size_t l3 = text.find("\r\n", l2 + 1);
  if (l3 != std::string::npos) signature.m_validity2 = Cq(Cleaned(text.substr(l2, l3 - l2)));
  return QEM_S_OK;
}

DWORD CqemReportInput::GetUserName(const CqemReportJobObject* job, CqemString& target) {
  if (!job) return QEM_E_INVALID_PARAMETER;
  if (job->ReadText(kQemReportAccountItem, target) || job->ReadText(kQemReportUserItem, target)) return QEM_S_OK;
  char name[4096] = {};
  DWORD size = sizeof name;
  if (!GetUserNameA(name, &size)) return 0;
  target.SetText(name);
  return QEM_S_OK;
}

DWORD CqemReportInput::GetRestriction(const CqemSignerInfo& signer, CqemString& target) {
  target.Free();
  for (const char* dotted : {"1.3.36.8.3.8", "1.3.36.8.3.15"}) {
    CqemString oid, values;
    if (CqemOidFromText(CqemString(dotted), oid, 1) != QEM_S_OK) continue;
    if (signer.GetAttribute(TRUE, oid, values) != QEM_S_OK) continue;
    CqemDerCursor cursor;
    if (cursor.ReadNext(values) != kTagUtf8String) continue;
    // UTF-8 is this system's ANSI code page: the content is taken as it stands.
    CqemString content;
    if (values.GetTlvContent(content, cursor) > 0) target.AppendString(content);
  }
  return QEM_S_OK;
}

DWORD CqemReportInput::GetRsaModulus(const CqemString& info, CqemString& target) {
  if (info.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  CqemDerCursor outer;
  if (outer.ReadNext(info) != 0x30) return 0;
  CqemDerCursor inner;
  inner.SetToContent(outer);
  if (inner.ReadNext(info) != 0x30) return 0;
  if (inner.ReadNext(info) != 0x03 || inner.m_dwContentLength < 2) return 0;
  CqemString key;
  if (key.SetBytes(info.GetData() + inner.m_dwContentOffset + 1, inner.m_dwContentLength - 1) != 1) return 0;
  CqemDerCursor sequence;
  if (sequence.ReadNext(key) != 0x30) return 0;
  CqemDerCursor integer;
  integer.SetToContent(sequence);
  if (integer.ReadNext(key) != 0x02 || integer.m_dwContentLength < 1) return 0;
  if (target.SetBytes(key.GetData() + integer.m_dwContentOffset + 1, integer.m_dwContentLength - 1) != 1) return 0;
  return QEM_S_OK;
}

DWORD CqemReportInput::GetKeyLength(const CqemString& info, CqemReportSignature& signature) {
  CqemString modulus;
  const DWORD result = GetRsaModulus(info, modulus);
  if (result == QEM_S_OK) signature.m_keyLength.SetText(std::to_string(modulus.GetLength() * 8).c_str());
  return result;
}

bool CqemReportInput::ResultFromStatus(DWORD status, CqemReportHeader& header) const {
  switch (status) {
    case QEM_S_VERIFY_VALID:
    case QEM_S_VERIFY_VALID_NOTE:
      header.SetResult(0, Text(4099));
      return true;
    case QEM_W_VERIFY_NOT_ESTABLISHED:
      header.SetResult(2, Text(4104));
      return true;
    case QEM_E_VERIFY_NO_SIGNER:
      header.SetResult(2, Text(4098));
      return false;
    case QEM_E_VERIFY_DIGEST_FAILED:
    case QEM_E_VERIFY_SIGNATURE_FAILED:
    case QEM_E_VERIFY_CERTIFICATE_FAILED:
      header.SetResult(1, Text(4102));
      return false;
    default:
      header.SetResult(2, CqemString());
      return false;
  }
}

bool CqemReportInput::HasAttribute1042(const CqemString& attributes) {
  CqemDerCursor cursor;
  while (true) {
    const LONG tag = cursor.ReadNext(attributes);
    if (tag < 0) return false;
    if (tag != 0x30) continue;
    CqemDerCursor inside;
    inside.SetToContent(cursor);
    if (inside.ReadNext(attributes) != 0x06) continue;
    CqemString oid;
    if (attributes.GetTlv(oid, inside) > 0 && CqemOidToId(oid) == kIdRestrictionAttribute) return true;
  }
}

DWORD CqemReportInput::AdjustRevocationStatus(const CqemTime* revocationTime, const CqemString& firstTime,
                                              const CqemString& secondTime, DWORD flags, DWORD furtherFlags,
                                              DWORD& status, CqemReportHeader& header) const {
  if ((status & 0xC0000000u) == 0xC0000000u) return status;
  const DWORD k = flags & 0x0F000000u;
  const bool atOrAfter = std::string(firstTime.GetText()) >= std::string(secondTime.GetText());
  const bool kAllowed = k == 0 || k == 0x01000000u;
  if (!((flags & 0x800u) && (flags & 0x60u)) && !(flags & 0x16u) && kAllowed && (atOrAfter || k == 0x01000000u)) {
    if (!(flags & 0x1u)) return status;
    if (k == 0x01000000u && revocationTime && revocationTime->GetKind() == 0) {
      CqemString revoked;
      static_cast<void>(revocationTime->Format(revoked, nullptr));
      if (std::string(revoked.GetText()) <= std::string(secondTime.GetText())) {
        header.SetResult(1, Text(4102));
        status = QEM_E_VERIFY_CERTIFICATE_FAILED;
        return status;
      }
    }
  }
  if ((flags & 0x1u) && !(flags & 0xFFFB5FFEu) && (furtherFlags & 0x1u) &&
      !(furtherFlags & 0xFF74FF7Eu) && kAllowed && (atOrAfter || k == 0x01000000u) &&
      (status == QEM_S_VERIFY_VALID || status == QEM_S_VERIFY_VALID_NOTE ||
       status == QEM_W_VERIFY_NOT_ESTABLISHED) &&
      k == 0)
    return QEM_S_VERIFY_VALID;
  return status;
}
