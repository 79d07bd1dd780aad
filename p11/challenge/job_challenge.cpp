#include "p11/challenge/job_challenge.h"

#include <cstdint>

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/result_codes.h"
#include "platform/os/random.h"

namespace {

std::string Base64(const BYTE* data, size_t length) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  for (size_t i = 0; i < length; i += 3) {
    const DWORD chunk = (DWORD{data[i]} << 16) | (i + 1 < length ? DWORD{data[i + 1]} << 8 : 0) |
                        (i + 2 < length ? DWORD{data[i + 2]} : 0);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < length ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < length ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

// The text as a BSTR of its (ASCII) characters.
BSTR TextBstr(const std::string& text) {
  std::u16string wide(text.begin(), text.end());
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace

DWORD CqemJobChallenge::DrawChallenge() noexcept {
  std::array<BYTE, kLength> fresh{};
  if (!platform::FillRandom(fresh.data(), fresh.size())) return QEM_E_EXCEPTION;
  std::lock_guard lock(m_lock);
  m_challenge = fresh;
  return QEM_S_OK;
}

std::string CqemJobChallenge::Text() const {
  std::lock_guard lock(m_lock);
  return Base64(m_challenge.data(), m_challenge.size());
}

DWORD CqemJobChallenge::AttachChallenge(IqemJob* job, HMODULE module) noexcept {
  if (!job || !module) return QEM_E_INVALID_PARAMETER;
  const DWORD drawn = DrawChallenge();
  if (drawn != QEM_S_OK) return drawn;
  VARIANT id, text;
  VariantInit(&id);
  VariantInit(&text);
  id.vt = VT_I4;
  id.lVal = static_cast<LONG>(QEMJOB_NP_CALLER_CHALLENGE);
  try {
    text.bstrVal = TextBstr(Text());
  } catch (const std::bad_alloc&) {
    return QEM_E_EXCEPTION;
  }
  if (!text.bstrVal) return QEM_E_EXCEPTION;
  text.vt = VT_BSTR;
  LONG result = 0;
  const HRESULT set = job->SetData(id, text, 0, &result);
  VariantClear(&text);
  if (CqemHostAnswered(set, result)) {
    VARIANT handle;
    VariantInit(&handle);
    handle.vt = VT_I4;
    handle.lVal = static_cast<LONG>(reinterpret_cast<std::uintptr_t>(module));
    id.lVal = static_cast<LONG>(QEMJOB_NP_CALLER_MODULE);
    LONG ignored = 0;
    (void)job->SetData(id, handle, 0, &ignored);
  }
  return drawn;
}

DWORD CqemJobChallenge::AnswerChallenge(VARIANT* out) noexcept {
  if (!out) return QEM_E_INVALID_PARAMETER;
  BSTR text = nullptr;
  try {
    text = TextBstr(Text());
  } catch (const std::bad_alloc&) {
    return QEM_E_EXCEPTION;
  }
  if (!text) return QEM_E_EXCEPTION;
  // The value just read is never handed out again; a failed draw keeps the job server's check
  // failing for the next job rather than this answer.
  (void)DrawChallenge();
  const HRESULT cleared = VariantClear(out);
  if (cleared < 0) {
    SysFreeString(text);
    return static_cast<DWORD>(cleared);
  }
  out->vt = VT_BSTR;
  out->bstrVal = text;
  return QEM_S_OK;
}

CqemJobChallenge& CqemTheJobChallenge() {
  static CqemJobChallenge challenge;
  return challenge;
}

DWORD CqemAnswerCallerQuery(VARIANT vDataId, VARIANT* pvValue, LONG* plResult) noexcept {
  DWORD result = 0;
  if (static_cast<DWORD>(vDataId.lVal) == QEMJOB_NP_CALLER_CHALLENGE)
    result = CqemTheJobChallenge().AnswerChallenge(pvValue);
  if (plResult) *plResult = static_cast<LONG>(result);
  return result;
}
