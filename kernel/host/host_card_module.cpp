// The card interface's slots: card jobs (0x4210 key, 0x4220 PIN, 0x4311 card data) and the
// module-level data of a card (flag 0x40000000, the card's token in the data id).
#include "kernel/host/host_card_module.h"

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/host/internal/host_slots.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"

namespace {

using qem::kernel::NumberOf;
using qem::kernel::StoreResult;

// The type is set last, so a failed conversion or allocation leaves the caller's variant VT_EMPTY.
// CardGetData relies on that to decide whether there is an answer to hand out.
DWORD Hex(const CqemString& bytes, VARIANT* out) {
  CqemString hex;
  if (bytes.ToHex(2, hex) != 1) return QEM_E_MEMORY;
  out->bstrVal = qem::kernel::NewBstr(hex);
  if (!out->bstrVal) return QEM_E_MEMORY;
  out->vt = VT_BSTR;
  return QEM_S_OK;
}

DWORD Text(const CqemString& text, VARIANT* out) {
  out->bstrVal = qem::kernel::NewBstr(text);
  if (!out->bstrVal) return QEM_E_MEMORY;
  out->vt = VT_BSTR;
  return QEM_S_OK;
}

// Writing lVal serves VT_UI4 as well, since the signed and unsigned 32-bit members share the same
// storage. Flags and tokens are answered as VT_UI4, lengths and kinds as VT_I4.
DWORD Number(LONG value, VARIANT* out, VARTYPE type = VT_I4) {
  out->vt = type;
  out->lVal = value;
  return QEM_S_OK;
}

// A DER INTEGER without its tag and length, as hex.
DWORD IntegerHex(const CqemString& der, VARIANT* out) {
  // Two bytes are skipped, the tag and a length of one byte, which is the DER form for contents
  // under 128 bytes. So 02 01 05 leaves 05. An input with no content byte gives 0, which means no
  // answer and is not an error.
  if (der.GetLength() <= 2) return 0;
  CqemString value;
  if (value.SetBytes(der.GetData() + 2, der.GetLength() - 2) != 1) return QEM_E_MEMORY;
  return Hex(value, out);
}

// A value that is not a number and a token the card layer does not know both end as a null
// pointer, so callers need a single check. The shared pointer keeps the card alive while the
// caller works on it.
std::shared_ptr<CqemCardEntry> CardOf(const VARIANT& v) {
  std::shared_ptr<CqemCardEntry> card;
  DWORD token = 0;
  if (NumberOf(v, token)) static_cast<void>(CqemKernelCardLayer().Contains(token, card));
  return card;
}

DWORD CardSetJob(VARIANT vJob, LONG lParam, LONG* plJob, LONG* plResult) {
  // Two results leave this slot: the return value speaks for the call itself, and plResult carries
  // the outcome of the work. Without a place for the job number the call is refused outright, the
  // one case here where the return value is not 0.
  if (!plJob) {
    StoreResult(plResult, QEM_E_INVALID_PARAMETER);
    return QEM_E_INVALID_PARAMETER;
  }
  *plJob = 0;
  DWORD status;
  try {
    DWORD type = 0;
    // The job is built completely before it is registered. If its type is unknown or its card is
    // not found, the unique pointer discards it and *plJob keeps the 0 set above.
    auto job = std::make_unique<CqemCardJob>();
    if (!NumberOf(vJob, type)) {
      status = QEM_E_INVALID_PARAMETER;
    } else if (type == kQemCardJobRegisterKey || type == kQemCardJobRegisterPin ||
               type == kQemCardJobCardData || type == kQemCardJobCertificateToken) {
      job->m_dwType = type;
      status = QEM_S_OK;
      // A registration job begins with an empty entry of its own, which CardSetData fills item by
      // item and CardDoJob moves into the card. Its card is named later by an item, whereas the
      // two lookup jobs take the card's token from lParam right away.
      if (type == kQemCardJobRegisterKey) job->m_pKey = std::make_unique<CqemCardKeyEntry>();
      if (type == kQemCardJobRegisterPin) job->m_pPin = std::make_unique<CqemPinEntry>();
      if (type == kQemCardJobCardData || type == kQemCardJobCertificateToken) {
        static_cast<void>(CqemKernelCardLayer().Contains(static_cast<DWORD>(lParam), job->m_pCard));
        if (!job->m_pCard) status = QEM_E_BAD_HANDLE;
      }
      if (CqemSucceeded(status)) status = CqemKernelCardLayer().OpenJob(std::move(job), plJob);
    } else {
      status = QEM_E_INVALID_PARAMETER;
    }
  } catch (const std::bad_alloc&) {
    // Out of memory has its own status and is not noted; any other exception is recorded first. No
    // exception may pass through a slot, as the caller only expects status codes.
    status = QEM_E_MEMORY;
  } catch (...) {
    qem::NoteCaught(__func__);
    status = QEM_E_EXCEPTION;
  }
  StoreResult(plResult, status);
  return 0;
}

DWORD CardDoJob(LONG lJob, VARIANT, LONG, LONG* plResult) {
  DWORD status;
  try {
    const auto job = CqemKernelCardLayer().FindJob(lJob);
    // A registration runs only when both the card and the entry are there. The entry is handed
    // over by move, so once the card has taken it, running the job again finds a null pointer and
    // answers invalid parameter. A card data job has nothing to run and ends in that branch too.
    if (!job) {
      status = QEM_E_BAD_HANDLE;
    } else if (job->m_dwType == kQemCardJobRegisterKey && job->m_pCard && job->m_pKey) {
      status = job->m_pCard->RegisterKey(std::move(job->m_pKey));
    } else if (job->m_dwType == kQemCardJobCertificateToken) {
      // The lookup put the key into the card's list already.
      status = job->m_pFoundKey ? QEM_S_OK : 0;
    } else if (job->m_dwType == kQemCardJobRegisterPin && job->m_pCard && job->m_pPin) {
      job->m_pCard->m_pins.Add(std::move(job->m_pPin));
      status = QEM_S_OK;
    } else {
      status = QEM_E_INVALID_PARAMETER;
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    status = QEM_E_EXCEPTION;
  }
  StoreResult(plResult, status);
  return 0;
}

DWORD CardCloseJob(LONG lJob, LONG, LONG* plResult) {
  StoreResult(plResult, CqemKernelCardLayer().CloseJob(lJob));
  return 0;
}

// Card-data selections of a 0x4311 job: an index (low 16 bits) or a hex identifier.
DWORD SelectCardData(CqemCardJob& job, DWORD id, const VARIANT& value) {
  CqemCardEntry* card = job.m_pCard.get();
  DWORD index = 0;
  // Strings are reserved for hex identifiers, so a string made of digits must not pass as an
  // index. Of a number only the low 16 bits count: 0x00030002 selects entry 2.
  const bool isIndex = NumberOf(value, index) && value.vt != VT_BSTR;
  index &= 0xFFFF;
  CqemString key;
  if (value.vt == VT_BSTR)
    static_cast<void>(key.FromHex(2, qem::kernel::TextOf(value.bstrVal).GetText()));
  switch (id) {
    case 0xF00F0020u:
    case 0xF00F0030u:
    case 0xF00F0040u:
    case 0xF01F0020u: {
      // The old selection is dropped before the new one is tried, here and in the other branches.
      // Otherwise a failed selection would leave the previous object in place and CardDataAnswer
      // would go on answering from it.
      job.m_pCertificate = nullptr;
      if (!card || !isIndex) return 0;
      auto& list = id == 0xF00F0020u   ? card->m_p15.m_certificates
                   : id == 0xF00F0030u ? card->m_p15.m_trustedCertificates
                   : id == 0xF00F0040u ? card->m_p15.m_usefulCertificates
                                       : card->m_sigg.m_certificates;
      // The selected pointers refer to entries in the card's own lists and own nothing; the job's
      // shared pointer to the card keeps those lists alive.
      job.m_pCertificate = list.GetAt(index);
      return job.m_pCertificate ? QEM_S_OK : 0;
    }
    case 0xF00F0050u:
    case 0xF01F0050u:
      job.m_pPinObject = nullptr;
      if (!card || !isIndex) return 0;
      // PINs of both lists, and those found by identifier below, share this one field, so answers
      // describe whichever was selected last.
      job.m_pPinObject =
          (id == 0xF00F0050u ? card->m_p15.m_authObjects : card->m_sigg.m_pins).GetAt(index);
      return job.m_pPinObject ? QEM_S_OK : 0;
    case 0xF00F0200u:
      job.m_pPrivateKey = nullptr;
      // The search uses the decoded bytes, which only a string value supplies; with a number the
      // key is still empty here. Its own status is folded into the two outcomes callers of this
      // function see, found or 0.
      return card && card->m_p15.m_privateKeys.FindByKey(key, &job.m_pPrivateKey) == QEM_S_OK
                 ? QEM_S_OK
                 : 0;
    case 0xF00F0300u:
      job.m_pPinObject = nullptr;
      return card && card->m_p15.m_authObjects.FindByKey(key, &job.m_pPinObject) == QEM_S_OK
                 ? QEM_S_OK
                 : 0;
    default:
      return QEM_E_INVALID_PARAMETER;
  }
}

// The three use limits of a PIN entry (platform/contract/card_ids.h).
constexpr DWORD kPinUseLimitItems[3] = {0x80001530u, 0x80001540u, 0x80001550u};

// The PIN entry's items the registration's repairs read and write.
bool IsPinRepairItem(DWORD id) {
  // Reading and writing both ask this function, so the two directions agree on which items go to
  // the selected PIN and not to the selected key.
  return id == QEMJOB_NP_PIN_DISPLAYNAME || id == kPinUseLimitItems[0] ||
         id == kPinUseLimitItems[1] || id == kPinUseLimitItems[2];
}

// A 0x4212 job: the certificate path looks up the card's key entry (read from the card or the
// cache file when new); the other token items set the found entry's values in place.
DWORD SetFoundKeyItem(CqemCardJob& job, DWORD id, const VARIANT& value) {
  // The three selecting items come first because they work without an earlier selection. Each
  // clears its pointer before it checks the value, so after a refused or failed lookup nothing is
  // selected any more.
  if (id == kQemKeyCertFileItem) {
    job.m_pFoundKey = nullptr;
    if (value.vt != VT_BSTR || !job.m_pCard) return QEM_E_INVALID_PARAMETER;
    const CqemString path = qem::kernel::TextOf(value.bstrVal);
    if (path.IsEmpty()) return QEM_E_INVALID_PARAMETER;
    return job.m_pCard->ReadCardCertificate(path.GetText(), &job.m_pFoundKey);
  }
  if (id == kQemKeyIndexItem) {
    // The registration walks the card's keys by index: 0 past the end.
    job.m_pFoundKey = nullptr;
    DWORD index = 0;
    // Unlike the indexes of a card data job, this one is neither cut to 16 bits nor refused when
    // it arrives as a string that NumberOf accepts.
    if (!NumberOf(value, index) || !job.m_pCard) return QEM_E_INVALID_PARAMETER;
    job.m_pFoundKey = job.m_pCard->m_keys.GetAt(index);
    return job.m_pFoundKey ? QEM_S_OK : 0;
  }
  // The PIN selection is kept apart from the key selection; a job can have both at once, and
  // choosing one does not disturb the other.
  if (id == kQemPinIndexItem) {
    job.m_pFoundPin = nullptr;
    DWORD index = 0;
    if (!NumberOf(value, index) || !job.m_pCard) return QEM_E_INVALID_PARAMETER;
    job.m_pFoundPin = job.m_pCard->m_pins.GetAt(index);
    return job.m_pFoundPin ? QEM_S_OK : 0;
  }
  // PIN items are settled before the test for a selected key, as they need a PIN only. From the
  // next line on a key must have been selected.
  if (IsPinRepairItem(id)) return job.m_pFoundPin ? job.m_pFoundPin->SetItem(id, value) : QEM_E_INVALID_PARAMETER;
  if (!job.m_pFoundKey) return QEM_E_INVALID_PARAMETER;
  if (id == kQemKeyRemoveItem) {
    if (!job.m_pCard) return QEM_E_INVALID_PARAMETER;
    return CqemKernelCardLayer().RemoveKey(*job.m_pCard, job.m_pFoundKey);
  }
  return job.m_pFoundKey->SetItem(id, value);
}

DWORD CardSetData(LONG lJob, VARIANT vId, VARIANT vValue, LONG lFlags, LONG* plResult) {
  DWORD status;
  try {
    // The flag changes what the first two arguments mean. With it, lJob is the data id and vId
    // holds the card's token; without it, lJob is the job number and vId holds the data id.
    // CardGetData follows the same scheme.
    if (lFlags & kQemHostCallFlag) {
      const auto card = CardOf(vId);
      const DWORD id = static_cast<DWORD>(lJob);
      // The text stays empty when the value is not a string. A folder name or application text is
      // then emptied, while the card name accepts a non-empty string only. The two flag items
      // accept exactly one value each and add it with OR, so through this call a flag can be set
      // but not cleared.
      CqemString text;
      if (vValue.vt == VT_BSTR) text = qem::kernel::TextOf(vValue.bstrVal);
      if (!card)
        status = QEM_E_BAD_HANDLE;
      else if (id == QEMJOB_NP_SC_FOLDERNAME || id == kQemCardFolderNameItem)
        card->m_strFolderName = text, status = QEM_S_OK;
      else if (id == kQemCardApplicationText)
        card->m_strApplicationText = text, status = QEM_S_OK;
      else if (id == QEMJOB_NP_SC_SERIALDATA)
        status = card->m_strSerialData.Base64Decode(text);
      else if (id == QEMJOB_NP_SC_NAME && vValue.vt == VT_BSTR && !text.IsEmpty())
        card->m_strCardName = text, status = QEM_S_OK;
      else if (id == QEMJOB_NP_SC_FLAGS && (vValue.vt == VT_I4 || vValue.vt == VT_UI4) &&
               static_cast<DWORD>(vValue.lVal) == kQemCardRepairedFlag)
        card->m_dwFlags |= kQemCardRepairedFlag, status = QEM_S_OK;
      else if (id == kQemCardAppFlagsItem && card->m_pCardAppModule &&
               (vValue.vt == VT_I4 || vValue.vt == VT_UI4) &&
               static_cast<DWORD>(vValue.lVal) == kQemCardAppExportFlag)
        card->m_pCardAppModule->m_lFlags |= static_cast<LONG>(kQemCardAppExportFlag),
            status = QEM_S_OK;
      else
        status = QEM_E_INVALID_PARAMETER;
    } else {
      const auto job = CqemKernelCardLayer().FindJob(lJob);
      DWORD id = 0;
      if (!job) {
        status = QEM_E_BAD_HANDLE;
      } else if (!NumberOf(vId, id)) {
        status = QEM_E_INVALID_PARAMETER;
      } else if (job->m_dwType == kQemCardJobCardData) {
        // The two lookup job types are dispatched first and interpret every id themselves. The
        // item that binds a card, below, therefore concerns registration jobs alone.
        status = SelectCardData(*job, id, vValue);
      } else if (job->m_dwType == kQemCardJobCertificateToken) {
        status = SetFoundKeyItem(*job, id, vValue);
      } else if (id == QEMJOB_NP_CARD_REGISTERCERTS) {
        // An unknown token replaces an earlier card with null, so the registration is refused in
        // CardDoJob until a valid card is set.
        job->m_pCard = CardOf(vValue);
        status = job->m_pCard ? QEM_S_OK : QEM_E_BAD_HANDLE;
      } else if (job->m_dwType == kQemCardJobRegisterKey) {
        status = job->m_pKey ? job->m_pKey->SetItem(id, vValue) : QEM_E_INVALID_PARAMETER;
      } else {
        // CardSetJob opens four types of job and three are handled above, which leaves the PIN
        // registration. Its entry is null once it has moved into the card, and items are refused
        // from then on.
        status = job->m_pPin ? job->m_pPin->SetItem(id, vValue) : QEM_E_INVALID_PARAMETER;
      }
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    status = QEM_E_EXCEPTION;
  }
  StoreResult(plResult, status);
  return 0;
}

DWORD CardDataAnswer(const CqemCardJob& job, DWORD id, VARIANT* out) {
  // These are the objects SelectCardData chose; each may be null. Three outcomes are kept apart
  // below: 0 for a known id with nothing selected or nothing stored, an error for an unknown id,
  // and success with a filled variant.
  const CqemP15Certificate* certificate = job.m_pCertificate;
  const CqemP15PrivateKey* key = job.m_pPrivateKey;
  const CqemP15AuthObject* pin = job.m_pPinObject;
  switch (id) {
    case 0xF00F0100u:
      return certificate ? Hex(certificate->m_id, out) : 0;
    case 0xF00F0120u: {
      if (!certificate) return 0;
      CqemString path;
      if (certificate->m_valuePath.m_path.ToHex(2, path) != 1) return QEM_E_MEMORY;
      // A certificate that is only part of a file gets its position appended to the path as
      // "+index#length": index 16 and length 1024 add "+16#1024". With length 0 the path stands
      // alone.
      if (certificate->m_valuePath.m_lLength) {
        CqemString number;
        path.Append("+");
        static_cast<void>(number.SetNumber(certificate->m_valuePath.m_lIndex, 10, 0));
        path.AppendString(number).Append("#");
        static_cast<void>(number.SetNumber(certificate->m_valuePath.m_lLength, 10, 0));
        path.AppendString(number);
      }
      return Text(path, out);
    }
    case 0xF00F0130u:
      return certificate ? Hex(certificate->m_authId, out) : 0;
    case 0xF00F0140u: {
      if (!certificate || certificate->m_certificate.m_der.IsEmpty()) return 0;
      CqemString text;
      if (text.Base64Encode(certificate->m_certificate.m_der) != 1) return QEM_E_MEMORY;
      return Text(text, out);
    }
    case 0xF00F0220u:
      return key ? Hex(key->m_authId, out) : 0;
    case 0xF00F0230u:
      // The references are stored as whole DER integers, so tag and length are stripped here; the
      // identifiers and paths around them are plain bytes and go out unchanged.
      return key ? IntegerHex(key->m_keyReference, out) : 0;
    case 0xF00F0240u:
      return key ? Hex(key->m_valuePath, out) : 0;
    case 0xF00F0250u:
      return key ? IntegerHex(key->m_keyInfoReference, out) : 0;
    case 0xF00F0310u:
      return pin ? Text(pin->m_label, out) : 0;
    case 0xF00F0320u:
      return pin ? Hex(pin->m_authId, out) : 0;
    case 0xF00F0330u:
      return pin ? Hex(pin->m_authObjectId, out) : 0;
    case 0xF00F0340u:
      return pin ? Hex(pin->m_path, out) : 0;
    case 0xF00F0380u:
      return pin ? Number(pin->m_lMinLength, out) : 0;
    case 0xF00F0390u:
      return pin ? Number(pin->m_lStoredLength, out) : 0;
    case 0xF00F03A0u:
      return pin ? Number(pin->m_lMaxLength, out) : 0;
    case 0xF00F03B0u:
      return pin ? Hex(pin->m_pinReference, out) : 0;
    case 0xF00F03C0u:
      return pin ? Number(pin->m_lPadChar, out) : 0;
    case 0xF00F03D0u:
      return pin ? Number(pin->m_lPinType, out) : 0;
    default:
      return QEM_E_INVALID_PARAMETER;
  }
}

// What a 0x4212 job answers of its key entry: the certificate (Base64) and its path; 0 before a
// lookup found one or for an empty certificate.
DWORD FoundKeyAnswer(const CqemCardJob& job, DWORD id, VARIANT* out) {
  if (IsPinRepairItem(id)) {
    const CqemPinEntry* pin = job.m_pFoundPin;
    if (!pin) return 0;
    if (id == QEMJOB_NP_PIN_DISPLAYNAME) return Text(pin->m_strDisplayName, out);
    // The display name is already answered, so the id must be one of the three limits and the loop
    // returns at its match.
    for (int i = 0; i < 3; ++i)
      if (id == kPinUseLimitItems[i]) return Number(pin->m_lUseLimits[i], out);
  }
  // A null key is tested item by item, not once up front. That way an unknown id is reported as
  // invalid parameter even before a key is selected, while a known one answers 0.
  const CqemCardKeyEntry* key = job.m_pFoundKey;
  // The same item that selects the key when set gives back the path stored in the found entry when
  // read.
  if (id == kQemKeyCertFileItem) return key ? Text(key->m_strSelectPath, out) : 0;
  if (id == QEMJOB_NP_TOKEN_CONTAINER) return key ? Text(key->m_strContainerName, out) : 0;
  if (id == kQemKeySecurityEnvironmentItem)
    return key ? Text(key->m_strSecurityEnvironment, out) : 0;
  if (id == kQemKeyReferenceItem) return key ? Text(key->m_strKeyReference, out) : 0;
  // The two reference lists (platform/contract/card_ids.h).
  if (id == 0x80001340u) return key ? Text(key->m_strFirstUsePins, out) : 0;
  if (id == 0x80001350u) return key ? Text(key->m_strSecondUsePins, out) : 0;
  if (id == kQemKeyKindItem) return key ? Number(key->m_lKeyKind, out) : 0;
  // The card profile's usage flags (kQemKeyUsageItem) and the digest id
  // (kQemKeyDigestItem) as the key's registration set them.
  if (id == 0x800013F0u) return key ? Number(key->m_lCertificateMark, out) : 0;
  if (id == 0x80005020u) return key ? Number(key->m_lDefaultDigest, out) : 0;
  if (id == kQemKeyRegistrationFlagsItem)
    return key ? Number(static_cast<LONG>(key->m_dwRegistrationFlags), out) : 0;
  if (id != QEMJOB_NP_TOKEN_CERTIFICATE) return QEM_E_INVALID_PARAMETER;
  if (!key || key->m_certificate.m_der.IsEmpty()) return 0;
  CqemString text;
  if (text.Base64Encode(key->m_certificate.m_der) != 1) return QEM_E_MEMORY;
  return Text(text, out);
}

DWORD CardGetData(LONG lJob, VARIANT vId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  if (!pvValue) {
    StoreResult(plResult, QEM_E_INVALID_PARAMETER);
    return QEM_E_INVALID_PARAMETER;
  }
  DWORD status;
  try {
    VARIANT answer;
    // The answer is built in a local variant whose empty type marks that nothing has been
    // produced. The caller's variant stays untouched until the outcome is known.
    VariantInit(&answer);
    if (lFlags & kQemHostCallFlag) {
      const auto card = CardOf(vId);
      const DWORD id = static_cast<DWORD>(lJob);
      if (!card)
        status = QEM_E_BAD_HANDLE;
      else if (id == QEMJOB_NP_SC_ATR)
        status = Text(card->m_strAtrText, &answer);
      else if (id == QEMJOB_NP_SC_NAME)
        status = Text(card->m_strCardName, &answer);
      else if (id == kQemCardDataFolderItem)
        status = Text(card->m_strDataFolder, &answer);
      else if (id == kQemCardFolderNameItem)
        status = Text(card->m_strFolderName, &answer);
      else if (id == QEMJOB_NP_SC_FLAGS)
        status = Number(static_cast<LONG>(card->m_dwFlags), &answer, VT_UI4);
      else if (id == kQemCardAppFlagsItem)
        status = card->m_pCardAppModule ? Number(card->m_pCardAppModule->m_lFlags, &answer, VT_UI4) : 0;
      else if (id == QEMJOB_NP_SC_SERIALDATA) {
        // The serial data is bytes inside the card and Base64 text at this interface; CardSetData
        // decodes the same item on the way in.
        CqemString text;
        status = text.Base64Encode(card->m_strSerialData) == 1 ? Text(text, &answer) : QEM_E_MEMORY;
      } else if (id == QEMJOB_NP_TOKEN_HANDLE)
        status = Number(card->m_pTokenEntry ? static_cast<LONG>(card->m_pTokenEntry->Token()) : 0,
                        &answer, VT_UI4);
      else if (id == QEMJOB_NP_CARD_OSMODULE)
        status = Number(card->m_pCardOsModule
                            ? static_cast<LONG>(card->m_pCardOsModule->m_token.Get())
                            : 0,
                        &answer, VT_UI4);
      else if (id == kQemCardAppModuleItem)
        status = Number(card->m_pCardAppModule
                            ? static_cast<LONG>(card->m_pCardAppModule->m_token.Get())
                            : 0,
                        &answer, VT_UI4);
      else if (id == kQemCardP15Label) {
        status = 0;
        // The label is answered only when bit 1 of the card's flags is set; otherwise the status
        // stays 0 and no value is handed out. Trailing blanks are cut from a copy, so the card
        // keeps its label as it was read.
        if (card->m_dwFlags & 2) {
          CqemString label(card->m_p15.m_strLabel);
          label.TrimRight();
          status = Text(label, &answer);
        }
      } else
        status = QEM_E_INVALID_PARAMETER;
    } else {
      const auto job = CqemKernelCardLayer().FindJob(lJob);
      DWORD id = 0;
      if (!job)
        status = QEM_E_BAD_HANDLE;
      else if (!NumberOf(vId, id))
        status = QEM_E_INVALID_PARAMETER;
      else if (job->m_dwType == kQemCardJobCertificateToken)
        status = FoundKeyAnswer(*job, id, &answer);
      else if (job->m_dwType != kQemCardJobCardData)
        status = QEM_E_INVALID_PARAMETER;
      else
        status = CardDataAnswer(*job, id, &answer);
    }
    // With no answer the caller keeps the old value. Otherwise that value is freed first and the
    // local variant is copied over it member by member, which passes the string to the caller. The
    // local one must not be cleared afterwards, as that would free the same string.
    if (answer.vt != VT_EMPTY) {
      VariantClear(pvValue);
      *pvValue = answer;
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    status = QEM_E_EXCEPTION;
  }
  StoreResult(plResult, status);
  return 0;
}

}  // namespace

// The table is filled with this file's own functions, so the host reaches them through the same
// slots as any card module. Starting and ending the module are answered by the shared functions
// that report them as not supported.
CqemHostCardModule::CqemHostCardModule() noexcept {
  initialize = qem::kernel::HostInitializeNotSupported;
  finalize = qem::kernel::HostFinalizeNotSupported;
  SetJob = CardSetJob;
  DoJob = CardDoJob;
  CloseJob = CardCloseJob;
  SetData = CardSetData;
  GetData = CardGetData;
  m_bLoaded = 1;
}
