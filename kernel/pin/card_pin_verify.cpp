// PIN status and PIN verification: CheckPin, VerifyPin, the kernel's own VERIFY commands and
// the use limits a verified PIN gets.
#include <cstring>
#include <string>

#include "core/config/options_interface.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/tray_client.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_entry.h"
#include "kernel/cards/token_list.h"
#include "kernel/pin/card_pin.h"
#include "kernel/pin/card_pin_hooks.h"
#include "kernel/pin/internal/card_pin_steps.h"
#include "platform/contract/card_ids.h"
#include "platform/ui/message.h"

using namespace qem::cardpin;
namespace opt = qem::options;

namespace {

// A flag of CheckPin. It has the same value as kScopeQualified, a flag of VerifyPin, so the flags
// of one must not be handed to the other: a qualified verification would silence the check.
constexpr DWORD kNoMessages = 0x80000000u;
// A flag of VerifyPin: where the dialog would offer the PIN pad, the dialog is skipped and the pad
// is used directly.
constexpr DWORD kUsePinPadAtOnce = 0x00000002u;
constexpr DWORD kScopeQualified = 0x80000000u;
constexpr DWORD kScopeOther = 0x40000000u;
// Bits of m_dwPinFunctions. NoVerify lets VerifyPin succeed without an entry, Status adds a
// CheckPin before that, and Activate stops the entry when the check answers QEM_E_SC_CONDITIONS.
constexpr DWORD kPinFunctionNoVerify = 0x20u;
constexpr DWORD kPinFunctionStatus = 0x04u;
constexpr DWORD kPinFunctionActivate = 0x10u;
// Bits of m_dwPinPadBits. Never outranks Notice where a PIN pad is present, because VerifyPin
// tests it first.
constexpr DWORD kPinPadNotice = 0x1u;
constexpr DWORD kPinPadNever = 0x2u;
constexpr UINT kWmApp = 0x8000u;
constexpr DWORD kVerifiedPinEvent = 0x8082u;

// Qualified wins when both bits are set, and neither bit means decryption. The result also serves
// as an index into the PIN's limit arrays.
Scope ScopeOf(DWORD flags) {
  if (flags & kScopeQualified) return kQualified;
  if (flags & kScopeOther) return kOther;
  return kDecryption;
}

std::string PinText(const CqemString& text) { return std::string(text.GetText(), text.GetLength()); }

// Shows at most one box. The status is tested before the counter, so a blocked PIN is not reported
// as having tries left. With status 0, a counter of 2 or 1 brings a warning; a counter of 3 stays
// silent.
void ReportCheck(DWORD local, const CqemPinEntry& pin) {
  UINT text = 0;
  if (local == 0) text = 5192;
  else if (pin.m_lStatus == kBlocked) text = 4840;
  else if (static_cast<DWORD>(pin.m_lStatus) == QEM_E_SC_CONDITIONS) text = 4835;
  else if (pin.m_lStatus == 0 && pin.m_lRetryCounter == 2) text = 4901;
  else if (pin.m_lStatus == 0 && pin.m_lRetryCounter == 1) text = 4900;
  if (text) Box(Text(text, DisplayName(pin)));
}

// The kernel's VERIFY command for the PIN's reference id: false when the id has none or the
// PIN does not fit it (nothing may be sent then).
bool BuildVerify(const CqemPinEntry& pin, const CqemString& pinText, bool pad, Bytes& apdu) {
  // Cleared first, and each refusal below comes before the first byte is added, so after false the
  // command is empty.
  apdu.clear();
  const std::string id = PinText(pin.m_strReferenceId);
  const DWORD n = pinText.GetLength();
  const bool prefixed = pin.m_strVerifyHeader.GetLength() > 0;
  auto header = [&](BYTE p2) {
    // A header from the card profile replaces the four built-in bytes as a whole, p2 included.
    if (prefixed) apdu.Add(pin.m_strVerifyHeader);
    else apdu.Add({0x00, 0x20, 0x00, p2});
  };
  auto padShort = [&](BYTE p2) { apdu.Add({0x20, 0x18, 0x01, 0x00, 0x08, 0x52, 0x06, 0x01, 0x06, 0x00, 0x20, 0x00, p2}); };
  auto padLong = [&](BYTE p2) {
    apdu.Add({0x20, 0x18, 0x01, 0x00, 0x11, 0x52, 0x0F, 0x01, 0x06, 0x00, 0x20, 0x00, p2, 0x08});
    // Nine listed bytes follow 0x11, and these eight make 17, which is 0x11. Whoever changes the
    // number of bytes has to change the lengths with it.
    apdu.insert(apdu.end(), 8, 0x00);
  };
  // The length goes into a single byte, hence the limit of 255. For id "1" a four-digit PIN gives
  // 00 20 00 01 04 and then the four characters.
  auto plain = [&](BYTE p2, bool mayPrefix) {
    if (n > 255) return false;
    if (mayPrefix) header(p2);
    else apdu.Add({0x00, 0x20, 0x00, p2});
    apdu.push_back(static_cast<BYTE>(n));
    apdu.Add(pinText);
    return true;
  };
  // Fills the PIN up to eight bytes with zeros. Without a profile header, id "130_8_0" and a
  // six-digit PIN give 00 20 00 82 08, the six characters and two zero bytes. The test for n > 8
  // also keeps 8 - n from wrapping around.
  auto padded = [&](BYTE p2) {
    if (n > 8) return false;
    header(p2);
    apdu.push_back(0x08);
    apdu.Add(pinText);
    apdu.insert(apdu.end(), 8 - n, 0x00);
    return true;
  };
  struct Row {
    const char* id;
    BYTE p2;
    int form;  // 0 plain, 1 plain or prefix, 2 padded, 3 with the profile's eight bytes
    // Chooses between the two PIN pad commands; it has no effect on a typed PIN.
    bool longPad;
  };
  static constexpr Row kRows[] = {
      {"0", 0x00, 0, false},       {"1", 0x01, 0, false},       {"5", 0x01, 0, false},
      {"129", 0x81, 1, false},     {"130_8_0", 0x82, 2, true},  {"131_8_0", 0x83, 2, true},
      {"134", 0x82, 0, false},     {"138", 0x82, 3, false},
  };
  // Ids are compared as whole strings, so "130" does not match "130_8_0". An id outside the table
  // ends in false.
  for (const Row& row : kRows) {
    if (id != row.id) continue;
    // With the PIN pad the command carries no PIN, so pinText and its length are not looked at.
    if (pad) {
      if (row.longPad) padLong(row.p2);
      else padShort(row.p2);
      return true;
    }
    switch (row.form) {
      case 0: return plain(row.p2, false);
      case 1: return plain(row.p2, true);
      case 2: return padded(row.p2);
      default:
        // Lc 0x0E: a six-digit PIN and the card profile's eight bytes; no built-in value.
        if (n != 6 || pin.m_strSecondHeader.GetLength() != 8) return false;
        apdu.Add({0x00, 0x20, 0x00, 0x82, 0x0E});
        apdu.Add(pinText);
        apdu.Add(pin.m_strSecondHeader);
        return true;
    }
  }
  return false;
}

// Index 2 gives 900 and index 7 gives -1; from 8 on, the shortest time, 30, applies.
LONG TimeFromIndex(DWORD index) {
  static constexpr LONG kTimes[] = {30, 450, 900, 1800, 3600, 9000, 18000, -1};
  return index < 8 ? kTimes[index] : 30;
}
// Index 5 gives -1, the value that SetUseLimits treats as no bound. Index 0 and anything above 5
// give a single use.
LONG CountFromIndex(DWORD index) {
  static constexpr LONG kCounts[] = {1, 10, 25, 50, 100, -1};
  return index >= 1 && index <= 5 ? kCounts[index] : 1;
}

// What a verified PIN may be used for without a new entry.
LONG SetUseLimits(CqemPinEntry& pin, Scope scope) {
  CqemPinOptions& options = CqemKernelPinOptions();
  const CqemSEM& kernel = CqemKernel();
  const bool xml = kernel.m_bXmlSigning != 0;
  const LONG documents = kernel.m_lDocumentsToSign;
  LONG t = 30, c = 1;
  bool several = false;
  DWORD index = 0;
  // Both options must be readable and the first one switched on. Otherwise the short way at the
  // end of the method applies, with one use or the number of documents.
  if (CqemSucceeded(options.GetBool(opt::kOpenCardForSeveralSteps, several)) && several &&
      CqemSucceeded(options.GetDword(opt::kPinTimeIndex, index))) {
    t = TimeFromIndex(index);
    DWORD countIndex = 0;
    if (CqemSucceeded(options.GetDword(opt::kPinCountIndex, countIndex)))
      c = CountFromIndex(countIndex);
    // The order must match the values of Scope, because the same index picks the mode here and the
    // PIN's limits below, and VerifyPin reaches those arrays by scope.
    static constexpr DWORD kModes[3] = {opt::kPinModeQualified, opt::kPinModeOther,
                                        opt::kPinModeDecryption};
    for (int s = 0; s < 3; ++s) {
      DWORD mode = 0;
      // A mode that cannot be read leaves the PIN's earlier limits for this scope in place.
      if (!CqemSucceeded(options.GetDword(kModes[s], mode))) continue;
      const LONG max = pin.m_lUseLimits[s];
      LONG& remaining = pin.m_lRemainingUses[s];
      DWORD& limit = pin.m_dwTimeLimits[s];
      // Both 0 and -1 in the PIN's own limit mean that the card profile sets no bound.
      const bool bounded = max != 0 && max != -1;
      switch (mode) {
        case 0:
          remaining = 1;
          limit = 30;
          // An XML signing job needs one use per document, but only in the scope that was just
          // verified; the other scopes keep the single use set above.
          if (s < 2 && xml && scope == s) {
            remaining = bounded && max <= documents ? max : documents;
            limit = static_cast<DWORD>(-1);
          }
          break;
        case 1:
          // The comparison is unsigned so that a count of -1 ranks above any bound: c = -1 with
          // max = 10 gives 10. With c = 25 and max = 10 the result is 10 as well, with c = 10 and
          // max = 25 it is c.
          remaining = bounded && static_cast<DWORD>(c) > static_cast<DWORD>(max) ? max : c;
          limit = static_cast<DWORD>(t);
          break;
        case 2:
          // This mode takes the PIN's own bound in full and ignores the count and time options.
          remaining = bounded ? max : -1;
          limit = static_cast<DWORD>(-1);
          break;
        default:
          remaining = 1;
          limit = 30;
          break;
      }
      if (s == kOther && xml && remaining != -1 && remaining < documents) {
        remaining = documents;
        limit = static_cast<DWORD>(-1);
      }
    }
    return t;
  }
  // Only the verified scope is changed here. For 12 documents a bound of 5 gives 5 uses, while a
  // bound of 20 or none gives 12.
  if (xml && scope != kDecryption) {
    const LONG max = pin.m_lUseLimits[scope];
    const bool bounded = max != 0 && max != -1;
    pin.m_lRemainingUses[scope] = bounded && max <= documents ? max : documents;
    pin.m_dwTimeLimits[scope] = static_cast<DWORD>(-1);
  } else {
    for (int s = 0; s < 3; ++s) pin.m_lRemainingUses[s] = 1, pin.m_dwTimeLimits[s] = 30;
  }
  return t;
}

// The secure-entry notice before a PIN pad entry (text 5072, "not again" in the high word).
void SecureNotice(const CqemPinEntry& pin, Scope scope) {
  if (scope == kDecryption) return;
  CqemPinOptions& options = CqemKernelPinOptions();
  bool suppressed = false;
  static_cast<void>(options.GetBool(
      scope == kQualified ? opt::kNoSecureNoticeQualified : opt::kNoSecureNoticeOther, suppressed));
  if (suppressed) return;
  const DWORD done = scope == kQualified ? opt::kSecureNoticeDoneQualified : opt::kSecureNoticeDoneOther;
  DWORD value = 0, usage = 0;
  static_cast<void>(options.GetDwordAndScope(done, value, usage));
  // Any value other than zero counts as done, which is why the choice below can store -1.
  if (value != 0) return;
  CqemString text;
  text.SetText(Text(5072, DisplayName(pin)).c_str());
  // The choice not to show it again only where the user's own value counts (usage bit 0).
  const int answer = CqemRunPinNotice(text, (usage & 1) ? kQemNoticeOffersNotAgain : 0u);
  // The answer carries the "not again" choice in its high word: 0x00010001 has it ticked,
  // 0x00000001 does not. The plain cancel value 2 has a zero high word, so a failed notice stores
  // nothing.
  if (((static_cast<DWORD>(answer) >> 16) & 0xFFFF) == 1) {
    static_cast<void>(options.SetOption(done, static_cast<DWORD>(-1)));
    static_cast<void>(options.SaveOptions());
  }
}

// The PIN dialog's request for the PIN entry (prompt 4846 for kind 1007, else 4845).
CqemPinPromptRequest PromptFor(CqemWrapIqemJob* job, HWND parent, const CqemCardEntry& card,
                               const CqemPinEntry& pin, LONG kind) {
  // The request keeps a pointer to pin and no copy, so the PIN entry must outlive the prompt.
  CqemPinPromptRequest request;
  request.parent = parent;
  request.caption.SetText(CaptionOf(job).c_str());
  request.prompt.SetText(Text(kind == 1007 ? 4846 : 4845, DisplayName(pin)).c_str());
  if (card.m_pTokenEntry) request.reader.Assign(card.m_pTokenEntry->m_strDisplayName);
  request.card.Assign(card.m_strApplicationText);
  // The card's name stands in when there is no folder name, so the dialog has a holder line in
  // either case.
  request.holder.Assign(card.m_strFolderName.IsEmpty() ? card.m_strCardName : card.m_strFolderName);
  request.pin = &pin;
  return request;
}

// The identity card's CAN entry names no PIN of the card: the six characters typed in the PIN
// dialog are kept in the card entry, where its card-OS module takes them for its next PACE
// channel; nothing goes to the card and no card session opens. 0x21000001 when a CAN was kept;
// 0xE100FFF5 on cancel (the kept CAN stays) or for another length (the kept CAN goes, so the
// reader's pad asks).
DWORD TakeCardAccessNumber(CqemWrapIqemJob* job, HWND parent, CqemCardEntry& card,
                           const CqemPinEntry& pin, LONG kind, CqemString& typed) {
  // typed is VerifyPin's m_strPinText. It is wiped before and after, so the number does not stay
  // behind as if it were a PIN.
  typed.Wipe();
  DWORD result = QEM_E_CANCELLED;
  if (CqemRunPinPrompt(PromptFor(job, parent, card, pin, kind), typed) == 1) {
    if (typed.GetLength() == 6 && typed.IsEqualText("*") == 0) {
      card.m_data.Set(kQemCardAccessNumberKey, typed);
      result = QEM_S_OK;
    } else {
      card.m_data.Erase(kQemCardAccessNumberKey);
    }
  }
  typed.Wipe();
  return result;
}

}  // namespace

DWORD CqemCardPin::CheckPin(CqemWrapIqemJob* job, CqemCardEntry* card, LONG kind,
                            CqemCardKeyEntry* extra, CqemPinEntry* pinArg, DWORD flags) {
  static_cast<void>(job);
  if (KernelStopping()) return QEM_E_FAILURE;
  const bool quiet = (flags & kNoMessages) != 0;
  // A PIN found here implies a card, because FindPin returns null without one; the code below uses
  // card on that ground.
  CqemPinEntry* pin = FindPin(card, kind, extra, pinArg);
  if (!pin) {
    if (!quiet) Box(Text(4902));
    Log("< CheckPin, rv == 0x", 0);
    return 0;
  }
  // The PIN's preparation commands have to succeed before its state is asked for. If they fail, or
  // there is no token, the method returns 0 without a box and leaves the PIN's state alone.
  if (!pin->m_preparation.IsEmpty()) {
    if (!card->m_pTokenEntry ||
        !CqemSucceeded(card->m_pTokenEntry->TransmitList(pin->m_preparation))) {
      Log("< CheckPin, rv == 0x", 0);
      return 0;
    }
  }
  // raw is what the caller gets, local only steers the box. They differ when the job fails: raw is
  // then the job's status and local QEM_E_EXCEPTION.
  DWORD raw = 0;
  DWORD local = QEM_S_OK;
  bool ran = false;
  if (!pin->m_strCardReference.IsEmpty()) {
    CardOsJob os(*card, QEMJOB_JOB_CHECKPIN);
    if (os.IsOpen()) {
      ran = true;
      os.Number(QEMJOB_NP_TOKEN_HANDLE,
                card->m_pTokenEntry ? static_cast<LONG>(card->m_pTokenEntry->Token()) : 0);
      os.Text(QEMJOB_NP_PIN_REFERENCE, pin->m_strCardReference);
      LONG answer = 0;
      const DWORD status = os.Run(answer);
      raw = static_cast<DWORD>(answer);
      if (CqemIsErrorCode(status)) {
        local = QEM_E_EXCEPTION;
        raw = status;
      } else if (raw == QEM_E_SC_CONDITIONS) {
        pin->m_lStatus = static_cast<LONG>(QEM_E_SC_CONDITIONS);
      } else if (raw == QEM_E_SC_BLOCKED) {
        pin->m_lStatus = kBlocked;
      } else if (CqemSucceeded(raw)) {
        // A success answer carries the tries left in its low four bits, and the status stays as it
        // was.
        pin->m_lRetryCounter = answer & 0x0F;
      } else if ((raw & 0xC0000000u) == 0x80000000u) {
        pin->m_lRetryCounter = static_cast<LONG>(raw & 0x0F);
        pin->m_lStatus = 0;
      } else if (raw == 0) {
        pin->m_lStatus = 0;
        local = 0;
      } else {
        local = QEM_E_EXCEPTION;
      }
    }
  }
  // No card reference or no open card-OS job: the state cannot be asked for, so three tries and
  // status 0 are assumed. raw is still 0, whose top bits let VerifyPin go on to the entry.
  if (!ran) {
    pin->m_lRetryCounter = 3;
    pin->m_lStatus = 0;
  }
  if (!quiet) ReportCheck(local, *pin);
  Log("< CheckPin, rv == 0x", raw);
  return raw;
}

DWORD CqemCardPin::VerifyPin(CqemWrapIqemJob* job, CqemCardEntry* card, LONG kind,
                             CqemCardKeyEntry* extra, CqemPinEntry** inOutPin, DWORD flags) {
  if (KernelStopping()) return QEM_E_FAILURE;
  HWND parent = job ? reinterpret_cast<HWND>(static_cast<UINT_PTR>(job->GetParentWindow())) : nullptr;
  if (!parent) parent = CqemKernelWindowHandle();
  CqemPinEntry* pin = FindPin(card, kind, extra, inOutPin ? *inOutPin : nullptr);
  if (!pin) {
    Box(Text(4902));
    Log("< VerifyPin, rv == 0x", QEM_E_CANCELLED);
    return QEM_E_CANCELLED;
  }
  // Has to come before the session is opened, since this entry is kept locally and sends nothing
  // to the card.
  if (pin->m_strName.IsEqualText(kQemCardAccessNumberKey) > 0) {
    const DWORD r = TakeCardAccessNumber(job, parent, *card, *pin, kind, m_strPinText);
    Log("< VerifyPin, rv == 0x", r);
    return r;
  }
  const Scope scope = ScopeOf(flags);
  CqemTokenEntry* token = card->m_pTokenEntry.get();
  DWORD result = 0;
  LONG noted = 0;
  // Set only after Acquire succeeded, so that the failure exits do not release a session this call
  // did not open.
  bool sessionOpen = false;

  // Common end of the failure paths: closes the session, shows a fitting box, wipes the PIN and
  // logs. The session is closed before the boxes, so the reader is not held while one of them
  // waits for the user. The returned code may differ from r.
  auto failureEnd = [&](DWORD r) {
    noted = pin->m_lStatus;
    if (sessionOpen && token) CloseSession(*token);
    const std::string name = DisplayName(*pin);
    if (r == QEM_S_OK || r == QEM_E_CANCELLED) {
    } else if (r == QEM_E_TIMEOUT) {
      Box(Text(4855, name));
    } else if (r == QEM_E_SC_BLOCKED) {
      // Handed on as a cancel without a box here; the 0x6983 branch below has already shown its
      // own.
      r = QEM_E_CANCELLED;
    } else if (r == QEM_E_FAILURE && KernelStopping()) {
    } else if (CqemIsErrorCode(r) && !IsPinAnswer(r)) {
      // Not the card's answer to the PIN (the session did not open, the module or the card
      // failed on the way): the PIN's state says nothing, the card service, reader or card does.
      CardFailureBox(card);
      r = QEM_E_EXCEPTION;
    } else if (static_cast<DWORD>(noted) == QEM_E_SC_CONDITIONS) {
      Box(Text(4835, name));
    } else if (noted == kBlocked) {
      Box(Text(4854, name) + " " + Text(4841));
    } else if (noted == 0) {
      Box(Text(4854, name));
    } else {
      CardFailureBox(card);
      r = QEM_E_CANCELLED;
    }
    m_strPinText.Wipe();
    Log("< VerifyPin, rv == 0x", r);
    return r;
  };

  bool verified = false;
  if (pin->m_dwPinFunctions & kPinFunctionNoVerify) {
    if (pin->m_dwPinFunctions & kPinFunctionStatus) {
      // The flag 0x20000000 lacks the kNoMessages bit, so CheckPin shows its warnings here.
      const DWORD status = CheckPin(job, card, kind, extra, pin, 0x20000000u);
      if (!CqemSucceeded(status)) return failureEnd(status);
    }
    verified = true;
  }

  bool present = !verified;
  if (!verified) {
    if (!token) return failureEnd(QEM_E_EXCEPTION);
    // The 2 pairs with the 2 that CloseSession passes to Release. After a successful verification
    // the session is kept; the failure paths close it.
    DWORD status = CqemReaderMutex::Acquire(*token, 2);
    if (CqemSucceeded(status)) {
      sessionOpen = true;
      status = CheckPin(job, card, kind, extra, pin, 0x20000000u);
    }
    // The top two bits decide. 0x21000001 (00) and 0x80000002 (10) allow the entry, while
    // 0xE100FFF5 (11) does not. A failed Acquire goes through the same test, as status then holds
    // its code.
    const DWORD top = status & 0xC0000000u;
    const bool enter = top == 0 || top == 0x80000000u ||
                       (status == QEM_E_SC_CONDITIONS && !(pin->m_dwPinFunctions & kPinFunctionActivate));
    if (!enter) {
      if (!CqemSucceeded(status)) return failureEnd(status);
    } else {
      // Notice, dialog or PIN pad.
      const bool pinPad = HasPinPad(*card);
      // With a PIN pad and neither bit set, the dialog is left out and "*" is stored at once. The
      // Notice bit brings the notice and then the dialog; the Never bit brings the dialog alone.
      // Without a PIN pad the notice appears when neither bit is set.
      bool askDialog = true;
      m_strPinText.Wipe();
      if (pinPad) {
        if (pin->m_dwPinPadBits & kPinPadNever) {
        } else if (pin->m_dwPinPadBits & kPinPadNotice) {
          SecureNotice(*pin, scope);
        } else {
          m_strPinText.SetText("*");
          askDialog = false;
        }
      } else if (!(pin->m_dwPinPadBits & (kPinPadNotice | kPinPadNever))) {
        SecureNotice(*pin, scope);
      }
      if (askDialog) {
        // Kind 1008 gets no offer of the pad in the dialog, though with neither pad bit set the
        // "*" above still applies to it.
        const bool offerPad = pinPad && !(pin->m_dwPinPadBits & kPinPadNever) && kind != 1008;
        if (offerPad && (flags & kUsePinPadAtOnce)) {
          m_strPinText.SetText("*");
        } else {
          CqemPinPromptRequest request = PromptFor(job, parent, *card, *pin, kind);
          request.capabilities = offerPad ? 0x2u : 0u;
          // Any answer other than 1 counts as a cancel, including a missing or failing dialog.
          // failureEnd then closes the session without a box.
          if (CqemRunPinPrompt(request, m_strPinText) != 1) return failureEnd(QEM_E_CANCELLED);
        }
      }
      if ((kind == 1007 || kind == 1008) && m_strPinText.IsEqualText("*") > 0)
        return QEM_S_PIN_PAD;  // the caller enters on the PIN pad; the session stays open
    }
    if (top == 0x40000000u) present = true;
  }

  if (present) {
    // "*" in the PIN text is the mark for an entry on the PIN pad and is not sent as a PIN by the
    // kernel's own command.
    const bool pad = m_strPinText.IsEqualText("*") > 0;
    if (pad && CqemKernelTray()) static_cast<void>(CqemKernelTray()->ShowInformation(5449));
    CardOsJob os(*card, QEMJOB_JOB_VERIFYPIN);
    if (os.IsOpen()) {
      os.Number(QEMJOB_NP_TOKEN_HANDLE, static_cast<LONG>(token->Token()));
      os.Text(QEMJOB_NP_PIN_REFERENCE, pin->m_strCardReference);
      os.Number(QEMJOB_NP_PIN_FORMAT, pin->m_lFormat);
      os.Number(kQemPinMinLengthItem, pin->m_lMinLength);
      os.Number(QEMJOB_NP_PIN_LENGTH, pin->m_lStoredLength);
      os.Number(QEMJOB_NP_PIN_PADDING, pin->m_lReferenceNumber);
      os.Number(kQemPinMaxLengthItem, pin->m_lMaxLength);
      os.Text(QEMJOB_NP_PIN, m_strPinText, true);
      os.Text(QEMJOB_NP_PIN_DISPLAYNAME, pin->m_strDisplayName);
      // Set just for the length of the run and cleared right after it, as on the other road below,
      // so the card keeps no pointer to the PIN entry.
      card->m_pCurrentPin = pin;
      LONG answer = 0;
      const DWORD status = os.Run(answer);
      card->m_pCurrentPin = nullptr;
      // From here on one code stands for both answers: the status if the job failed, else the
      // card's answer.
      const DWORD f = CqemIsErrorCode(status) ? status : static_cast<DWORD>(answer);
      // Read as signed, so a code with the top bit clear counts as verified, but 0 does not.
      // 0x21000001 passes; 0x80000002 and 0xE100FFF5 are negative and go to the branches below.
      if (static_cast<LONG>(f) >= 1) {
        verified = true;
      } else if (f == QEM_E_SC_CONDITIONS) {
        pin->m_lStatus = static_cast<LONG>(QEM_E_SC_CONDITIONS);
        result = QEM_E_SC_CONDITIONS;
      } else if (f == QEM_E_SC_BLOCKED) {
        pin->m_lStatus = static_cast<LONG>(QEM_E_SC_BLOCKED);
        result = QEM_E_SC_BLOCKED;
      } else if (f == QEM_E_TIMEOUT || f == QEM_E_CANCELLED) {
        pin->m_lStatus = 0;
        result = f;
      } else if ((f & 0xC0000000u) == 0x80000000u) {
        // An answer of 0x80000002 leaves two tries and status 0; 0x80000000 leaves none and marks
        // the PIN blocked. failureEnd picks its text by that status.
        const LONG n = static_cast<LONG>(f & 0x0F);
        pin->m_lRetryCounter = n;
        pin->m_lStatus = n > 0 ? 0 : kBlocked;
        result = QEM_E_SC_WRONG_PIN;
      } else {
        result = f;
      }
    } else {
      // No card-OS module took the job, so the kernel sends its own VERIFY command and reads the
      // status word itself.
      Bytes apdu, response;
      unsigned sw = 0;
      if (!BuildVerify(*pin, m_strPinText, pad, apdu)) {
        pin->Reset();
        result = QEM_E_EXCEPTION;
      } else {
        card->m_pCurrentPin = pin;
        // pad also chooses the receiver: a PIN pad command goes to the reader, a plain VERIFY to
        // the card.
        const DWORD status = Send(*token, apdu, 256, response, sw, pad);
        card->m_pCurrentPin = nullptr;
        // Send leaves sw at 0 when fewer than two bytes came back, so such a reply is a failure
        // and not an answer about the PIN.
        if (status != QEM_S_OK || sw == 0) {
          pin->Reset();
          result = QEM_E_EXCEPTION;
        } else if (Is90(sw)) {
          verified = true;
        } else if (sw == 0x6985) {
          pin->m_lStatus = static_cast<LONG>(QEM_E_SC_CONDITIONS);
          // Zero is not an error of its own; it lets failureEnd choose its text by the status set
          // just above.
          result = 0;
        } else if (sw == 0x6983) {
          pin->m_lStatus = kBlocked;
          Box(Text(4854, DisplayName(*pin)) + " " + Text(4841));
          result = QEM_E_SC_BLOCKED;
        } else if ((sw & 0xFFF0) == 0x63C0) {
          // The last digit is the number of tries left: 0x63C2 gives 2 and status 0, 0x63C0 gives
          // 0 and marks the PIN blocked.
          const LONG n = static_cast<LONG>(sw & 0x0F);
          pin->m_lRetryCounter = n;
          pin->m_lStatus = n > 0 ? 0 : kBlocked;
          result = QEM_E_SC_WRONG_PIN;
        } else if (sw == 0x6400) {
          pin->Reset();
          Box(Text(4855, DisplayName(*pin)));
          result = QEM_E_TIMEOUT;
          // Reported here already.
          if (pad && CqemKernelTray()) static_cast<void>(CqemKernelTray()->HideInformation());
          noted = pin->m_lStatus;
          // This exit does not go through failureEnd, which would show text 4855 a second time. It
          // therefore has to hide the tray message, close the session, wipe the PIN and log by
          // itself.
          if (sessionOpen) CloseSession(*token);
          m_strPinText.Wipe();
          Log("< VerifyPin, rv == 0x", result);
          return result;
        } else if (sw == 0x6401) {
          pin->Reset();
          result = QEM_E_CANCELLED;
        } else {
          pin->Reset();
          result = QEM_E_EXCEPTION;
        }
      }
    }
    if (pad && CqemKernelTray()) static_cast<void>(CqemKernelTray()->HideInformation());
  }

  if (!verified) return failureEnd(result);

  // Bookkeeping of a verified PIN; the card session stays open.
  if (inOutPin && !*inOutPin) *inOutPin = pin;
  const JobIdentity who = IdentityOf(job);
  // The kinds do not follow the values of scope alone: within kOther, the job id separates
  // authentication signatures (3) from the others (1).
  const LONG authKind = scope == kQualified ? 0
                        : scope == kOther
                            ? (who.jobId == qem::data_jobs::QEMJOB_JOB_SIGNDIGEST_AUTH ? 3 : 1)
                            : 2;
  static_cast<void>(pin->AddAuthorisation(authKind, who.caller.GetText(), who.session.GetText()));
  pin->m_bVerifiedFor[scope] = 1;
  // Must follow the verification, as it refills the uses left. The time it returns goes into the
  // token list below.
  const LONG t = SetUseLimits(*pin, scope);
  pin->m_lStatus = QEM_S_OK;
  if (token) {
    // The table is written for indexes 0 to 19 only. A time of -1 is stored as 0xFFFFFFFF.
    if (token->m_lIndex >= 0 && token->m_lIndex < 20)
      CqemKernelTokenList().m_dwTables[0][token->m_lIndex] = static_cast<DWORD>(t);
    token->m_bPinVerified = 1;
    // The reader's index is part of the message number: index 3 arrives as 0x8003.
    // SendNotifyMessage does not wait for a window that belongs to another thread.
    SendNotifyMessageA(CqemKernelWindowHandle(),
                       kWmApp + static_cast<UINT>(token->m_lIndex), 0, kVerifiedPinEvent);
  }
  // Kinds 1007 and 1008 hand the PIN back; the others keep no copy.
  if (kind != 1007 && kind != 1008) m_strPinText.Wipe();
  Log("< VerifyPin, rv == 0x", QEM_S_OK);
  return QEM_S_OK;
}
