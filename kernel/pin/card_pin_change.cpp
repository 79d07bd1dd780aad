// PIN change, unblocking and activation: the PIN dialogs for the new PIN, the card-OS jobs, and
// the built-in CHANGE REFERENCE DATA commands typed or on the reader's PIN pad.
#include <string>

#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_entry.h"
#include "kernel/pin/card_pin.h"
#include "kernel/pin/card_pin_hooks.h"
#include "kernel/pin/internal/card_pin_steps.h"

using namespace qem::cardpin;

namespace {

constexpr DWORD kScopeNone = 0x20000000u;
constexpr DWORD kPinFunctionNoVerify = 0x20u;

// The two new-PIN dialogs (texts 4847, 4848): QEM_S_OK with the new PIN, QEM_E_CANCELLED (reported when
// the entries differ).
DWORD AskNewPin(CqemCardEntry& card, const CqemPinEntry& pin, const std::string& caption,
                bool offerPad, CqemString& newPin) {
  CqemPinPromptRequest request;
  request.caption.SetText(caption.c_str());
  request.prompt.SetText(Text(4847, DisplayName(pin)).c_str());
  if (card.m_pTokenEntry) request.reader.Assign(card.m_pTokenEntry->m_strDisplayName);
  request.card.Assign(card.m_strApplicationText);
  request.holder.Assign(card.m_strFolderName.IsEmpty() ? card.m_strCardName : card.m_strFolderName);
  request.pin = &pin;
  request.capabilities = offerPad ? 0x2u : 0u;
  if (CqemRunPinPrompt(request, newPin) != 1) return QEM_E_CANCELLED;
  if (newPin.IsEqualText("*") > 0) return QEM_S_OK;
  CqemString again;
  request.prompt.SetText(Text(4848, DisplayName(pin)).c_str());
  request.capabilities = 0;
  if (CqemRunPinPrompt(request, again) != 1) {
    newPin.Wipe();
    return QEM_E_CANCELLED;
  }
  const bool same = newPin.GetLength() == again.GetLength() &&
                    newPin.Compare(again.GetData(), again.GetLength()) == 0;
  again.Wipe();
  if (!same) {
    newPin.Wipe();
    Box(Text(4853));
    return QEM_E_CANCELLED;
  }
  return QEM_S_OK;
}

void PinJobData(CardOsJob& os, CqemCardEntry& card, const CqemPinEntry& pin) {
  os.Number(QEMJOB_NP_TOKEN_HANDLE,
            card.m_pTokenEntry ? static_cast<LONG>(card.m_pTokenEntry->Token()) : 0);
  os.Text(QEMJOB_NP_PIN_REFERENCE, pin.m_strCardReference);
  os.Number(QEMJOB_NP_PIN_FORMAT, pin.m_lFormat);
  os.Number(kQemPinMinLengthItem, pin.m_lMinLength);
  os.Number(QEMJOB_NP_PIN_LENGTH, pin.m_lStoredLength);
  os.Number(kQemPinMaxLengthItem, pin.m_lMaxLength);
  os.Number(QEMJOB_NP_PIN_PADDING, pin.m_lReferenceNumber);
}

std::string Id(const CqemPinEntry& pin) {
  return std::string(pin.m_strReferenceId.GetText(), pin.m_strReferenceId.GetLength());
}

// The built-in CHANGE REFERENCE DATA on the reader's PIN pad; reports its outcome itself.
DWORD PadChange(const CqemCardEntry& card, CqemTokenEntry& token, CqemPinEntry& pin,
                const std::string& caption) {
  const std::string id = Id(pin), name = DisplayName(pin);
  Bytes command;
  if (id == "5" || id == "134") {
    command.Add({0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07, 0x01, 0x06, 0x00, 0x00, 0x24, 0x00,
                 static_cast<BYTE>(id == "5" ? 0x01 : 0x82)});
  } else if (id == "130_8_0" || id == "131_8_0") {
    command.Add({0x20, 0x19, 0x01, 0x00, 0x1A, 0x52, 0x18, 0x01, 0x06, 0x0E, 0x00, 0x24, 0x00,
                 static_cast<BYTE>(id == "130_8_0" ? 0x82 : 0x83), 0x10});
    command.insert(command.end(), 16, 0x00);
  }
  Bytes response;
  unsigned sw = 0;
  if (command.empty() || Send(token, command, 256, response, sw, true) != QEM_S_OK || sw == 0) {
    pin.Reset();
    CardFailureBox(&card);
    return QEM_E_EXCEPTION;
  }
  if (sw == 0x6A80) {
    pin.Reset();
    Box(Text(4849) + " " + Text(4850), caption);
    return QEM_E_SC_WRONG_PIN;
  }
  if ((sw & 0xFFF0) == 0x63C0) {
    pin.Reset();
    Box(TextOr(9703, "Das Ändern der %1 schlug fehl.", name), caption);
    return QEM_E_SC_WRONG_PIN;
  }
  if (sw == 0x6400) return pin.Reset(), QEM_E_TIMEOUT;
  if (sw == 0x6401) return pin.Reset(), QEM_E_CANCELLED;
  if (Is90(sw)) {
    pin.m_lStatus = QEM_S_OK;
    Box(TextOr(5074, "Die %1 wurde erfolgreich geändert.", name), caption);
    return QEM_S_OK;
  }
  pin.Reset();
  Box(TextOr(9704, "Beim Ändern der %1 trat ein unerwarteter Fehler auf.", name), caption);
  return QEM_E_EXCEPTION;
}

// The built-in typed CHANGE REFERENCE DATA; reports its outcome itself.
DWORD TypedChange(const CqemCardEntry& card, CqemTokenEntry& token, CqemPinEntry& pin,
                  const CqemString& oldPin, const CqemString& newPin, const std::string& caption) {
  const std::string id = Id(pin), name = DisplayName(pin);
  const DWORD o = oldPin.GetLength(), n = newPin.GetLength();
  Bytes command;
  auto newOnly = [&](BYTE p1, BYTE p2) {
    if (n > 255) return;
    command.Add({0x00, 0x24, p1, p2, static_cast<BYTE>(n)});
    command.Add(newPin);
  };
  auto both = [&](BYTE p2) {
    if (o + n > 255) return;
    command.Add({0x00, 0x24, 0x00, p2, static_cast<BYTE>(o + n)});
    command.Add(oldPin).Add(newPin);
  };
  auto padded = [&](BYTE p2) {
    if (o > 8 || n > 8) return;
    command.Add({0x00, 0x24, 0x00, p2, 0x10});
    command.Add(oldPin);
    command.insert(command.end(), 8 - o, 0x00);
    command.Add(newPin);
    command.insert(command.end(), 8 - n, 0x00);
  };
  if (id == "0") newOnly(0x01, 0x00);
  else if (id == "1") newOnly(0x01, 0x01);
  else if (id == "5") both(0x01);
  else if (id == "129") newOnly(0x01, 0x81);
  else if (id == "134") both(0x82);
  else if (id == "130_8_0") padded(0x82);
  else if (id == "131_8_0") padded(0x83);
  Bytes response;
  unsigned sw = 0;
  if (command.empty() || Send(token, command, 256, response, sw) != QEM_S_OK || sw == 0) {
    pin.Reset();
    CardFailureBox(&card);
    return QEM_E_EXCEPTION;
  }
  if (sw == 0x6A80) {
    pin.Reset();
    Box(n < 6 ? Text(4849) + " " + Text(4850) : Text(4849), caption);
    return QEM_E_SC_WRONG_PIN;
  }
  if ((sw & 0xFFF0) == 0x63C0) {
    pin.Reset();
    Box(Text(5073, name), caption);
    return QEM_E_SC_WRONG_PIN;
  }
  if (Is90(sw)) {
    pin.m_lStatus = QEM_S_OK;
    Box(Text(5074, name), caption);
    return QEM_S_OK;
  }
  pin.Reset();
  Box(Text(5075, name), caption);
  return QEM_E_EXCEPTION;
}

void FinalReport(const CqemCardEntry& card, DWORD result, LONG status, const CqemPinEntry& pin,
                 const std::string& caption, bool unblock) {
  const std::string name = DisplayName(pin);
  if (result == QEM_S_OK) return static_cast<void>(Box(Text(5074, name), caption));
  if (result == QEM_E_CANCELLED) return;
  // Failed on the way to the card: the PIN's state says nothing about it.
  if (CqemIsErrorCode(result) && !IsPinAnswer(result) && result != QEM_E_TIMEOUT &&
      result != QEM_E_EXCEPTION)
    return CardFailureBox(&card, caption);
  if (unblock && result == QEM_E_EXCEPTION) return static_cast<void>(Box(Text(5075, name), caption));
  if (static_cast<DWORD>(status) == QEM_E_SC_CONDITIONS) return static_cast<void>(Box(Text(4835, name), caption));
  if (!unblock && result == QEM_E_TIMEOUT) return static_cast<void>(Box(Text(4855, name)));
  if (!unblock && result == QEM_E_EXCEPTION) return static_cast<void>(Box(Text(5075, name), caption));
  if (status == kBlocked) return static_cast<void>(Box(Text(4854, name) + " " + Text(4841)));
  if (status == 0) return static_cast<void>(Box(Text(4854, name)));
  if (unblock && result == QEM_E_TIMEOUT) return static_cast<void>(Box(Text(4855, name)));
  CardFailureBox(&card, caption);
}

}  // namespace

DWORD CqemCardPin::ChangePin(CqemWrapIqemJob* job, CqemCardEntry* card, CqemPinEntry* pin) {
  if (KernelStopping()) return QEM_E_FAILURE;
  const std::string caption = CaptionOf(job);
  if (!card || !pin || !card->m_pTokenEntry) return QEM_E_NULL_POINTER;
  CqemTokenEntry& token = *card->m_pTokenEntry;
  pin->m_bChangeInProgress = 1;
  DWORD result = CqemReaderMutex::Acquire(token, 2);
  bool reported = false;  // the built-in paths and VerifyPin report themselves
  LONG status = pin->m_lStatus;
  // The card could not be reached: the card service, the reader or the card says why (not the
  // PIN's state, which nobody asked).
  if (!CqemSucceeded(result)) {
    CardFailureBox(card, caption);
    reported = true;
  }
  if (CqemSucceeded(result)) {
    CqemPinEntry* current = pin;
    const DWORD verified = VerifyPin(job, card, 1007, nullptr, &current, kScopeNone);
    if (!CqemSucceeded(verified)) {
      result = verified;
      reported = true;
    } else if (verified == QEM_S_PIN_PAD ||
               (verified == QEM_S_OK && (pin->m_dwPinFunctions & kPinFunctionNoVerify))) {
      CardOsJob os(*card, QEMJOB_JOB_CHANGEPIN);
      if (os.IsOpen()) {
        PinJobData(os, *card, *pin);
        os.Text(QEMJOB_NP_PIN, m_strPinText, true);
        LONG answer = 0;
        const DWORD done = os.Run(answer);
        result = MapPinJobAnswer(*pin, done, answer);
      } else {
        result = PadChange(*card, token, *pin, caption);
        reported = true;
      }
    } else {
      CqemString newPin;
      result = AskNewPin(*card, *pin, caption, false, newPin);
      if (result == QEM_S_OK) {
        CardOsJob os(*card, QEMJOB_JOB_CHANGEPIN);
        if (os.IsOpen()) {
          PinJobData(os, *card, *pin);
          os.Text(QEMJOB_NP_PIN, m_strPinText, true);
          os.Text(QEMJOB_NP_NEWPIN, newPin, true);
          LONG answer = 0;
          const DWORD done = os.Run(answer);
          result = MapPinJobAnswer(*pin, done, answer);
        } else {
          result = TypedChange(*card, token, *pin, m_strPinText, newPin, caption);
          reported = true;
        }
      } else {
        reported = true;
      }
      newPin.Wipe();
    }
    status = pin->m_lStatus;
    CloseSession(token);
  }
  m_strPinText.Wipe();
  if (!reported) {
    if (result == QEM_S_OK) pin->m_lStatus = QEM_S_OK;
    FinalReport(*card, result, status, *pin, caption, false);
  }
  pin->m_bChangeInProgress = 0;
  pin->Reset();  // a changed PIN is no longer counted as verified
  return result;
}

DWORD CqemCardPin::UnblockPin(CqemWrapIqemJob* job, CqemCardEntry* card, CqemPinEntry* pin) {
  if (KernelStopping()) return QEM_E_FAILURE;
  const std::string caption = CaptionOf(job);
  CqemPinEntry* puk = nullptr;
  if (card && pin && !pin->m_strPukName.IsEmpty())
    static_cast<void>(card->m_pins.FindByName(pin->m_strPukName.GetText(), &puk));
  if (!card || !pin || !puk || !card->m_pTokenEntry) return QEM_E_NULL_POINTER;
  CqemTokenEntry& token = *card->m_pTokenEntry;
  puk->m_bChangeInProgress = 1;
  DWORD result = CqemReaderMutex::Acquire(token, 2);
  bool reported = false;
  LONG status = pin->m_lStatus;
  if (!CqemSucceeded(result)) {
    CardFailureBox(card, caption);
    reported = true;
  }
  if (CqemSucceeded(result)) {
    CqemPinEntry* entered = puk;
    const DWORD verified = VerifyPin(job, card, 1008, nullptr, &entered, kScopeNone);
    if (!CqemSucceeded(verified)) {
      result = verified;
      reported = true;
    } else if (verified == QEM_S_PIN_PAD) {
      CardOsJob os(*card, QEMJOB_JOB_UNBLOCKPIN);
      if (os.IsOpen()) {
        os.Number(QEMJOB_NP_TOKEN_HANDLE, static_cast<LONG>(token.Token()));
        os.Text(QEMJOB_NP_PUK_REFERENCE, puk->m_strCardReference);
        os.Number(QEMJOB_NP_PUK_FORMAT, puk->m_lFormat);
        os.Text(QEMJOB_NP_PIN_REFERENCE, pin->m_strCardReference);
        os.Number(QEMJOB_NP_PIN_FORMAT, pin->m_lFormat);
        os.Number(kQemPinMinLengthItem, pin->m_lMinLength);
        os.Number(QEMJOB_NP_PIN_LENGTH, pin->m_lStoredLength);
        os.Number(kQemPinMaxLengthItem, pin->m_lMaxLength);
        os.Number(QEMJOB_NP_PIN_PADDING, pin->m_lReferenceNumber);
        os.Text(QEMJOB_NP_PIN, m_strPinText, true);
        LONG answer = 0;
        const DWORD done = os.Run(answer);
        result = MapPinJobAnswer(*pin, done, answer);
      } else {
        result = QEM_E_EXCEPTION;  // no built-in unblocking command
      }
    } else {
      CqemString newPin;
      result = AskNewPin(*card, *pin, caption, false, newPin);
      if (result == QEM_S_OK) {
        CardOsJob os(*card, QEMJOB_JOB_UNBLOCKPIN);
        if (os.IsOpen()) {
          os.Number(QEMJOB_NP_TOKEN_HANDLE, static_cast<LONG>(token.Token()));
          os.Number(QEMJOB_NP_PUK_FORMAT, puk->m_lFormat);
          os.Text(QEMJOB_NP_PUK_REFERENCE, puk->m_strCardReference);
          os.Number(QEMJOB_NP_PIN_FORMAT, pin->m_lFormat);
          os.Number(kQemPinMinLengthItem, pin->m_lMinLength);
          os.Number(QEMJOB_NP_PIN_LENGTH, pin->m_lStoredLength);
          os.Number(QEMJOB_NP_PIN_PADDING, pin->m_lReferenceNumber);
          os.Number(kQemPinMaxLengthItem, pin->m_lMaxLength);
          os.Text(QEMJOB_NP_PIN_REFERENCE, pin->m_strCardReference);
          os.Text(QEMJOB_NP_PIN, m_strPinText, true);
          os.Text(QEMJOB_NP_NEWPIN, newPin, true);
          LONG answer = 0;
          const DWORD done = os.Run(answer);
          result = MapPinJobAnswer(*pin, done, answer);
        } else {
          result = QEM_E_EXCEPTION;
        }
      } else {
        reported = true;
      }
      newPin.Wipe();
    }
    status = pin->m_lStatus;
    CloseSession(token);
  }
  m_strPinText.Wipe();
  if (!reported) {
    if (result == QEM_S_OK) pin->m_lStatus = QEM_S_OK;
    FinalReport(*card, result, status, *pin, caption, true);
  }
  puk->m_bChangeInProgress = 0;
  puk->Reset();
  return result;
}

DWORD CqemCardPin::ActivatePin(CqemWrapIqemJob* job, CqemCardEntry* card, CqemPinEntry* pin) {
  if (KernelStopping()) return QEM_E_FAILURE;
  const std::string caption = CaptionOf(job);
  if (!card || !pin || !card->m_pTokenEntry) return QEM_E_NULL_POINTER;
  CqemTokenEntry& token = *card->m_pTokenEntry;
  const DWORD opened = CqemReaderMutex::Acquire(token, 2);
  if (!CqemSucceeded(opened)) {
    CardFailureBox(card, caption);
    return QEM_E_EXCEPTION;
  }
  DWORD result = QEM_E_EXCEPTION;
  const std::string name = DisplayName(*pin);
  do {
    if (!pin->m_preparation.IsEmpty() && !CqemSucceeded(token.TransmitList(pin->m_preparation)))
      break;
    const DWORD answer = CheckPin(job, card, 1006, nullptr, pin, 0x80000000u);
    if (CqemIsErrorCode(answer) && !IsPinAnswer(answer)) {
      CardFailureBox(card, caption);  // the PIN's state could not be asked
      break;
    }
    if (static_cast<DWORD>(pin->m_lStatus) != QEM_E_SC_CONDITIONS) {
      std::string text = Text(4836, name);
      if (answer == QEM_E_SC_BLOCKED) text += "\r\n" + Text(4841);
      Box(text, caption);
      break;
    }
    Box(Text(4835, name), caption);
    CqemString newPin;
    result = AskNewPin(*card, *pin, caption, HasPinPad(*card), newPin);
    if (result != QEM_S_OK) break;
    CardOsJob os(*card, QEMJOB_JOB_SETPIN);
    if (!os.IsOpen()) {
      newPin.Wipe();
      Box(Text(5075, name), caption);
      result = QEM_E_EXCEPTION;  // no built-in activation command: nothing is sent
      break;
    }
    PinJobData(os, *card, *pin);
    if (newPin.IsEqualText("*") > 0) {
      os.Text(QEMJOB_NP_PIN, "*");
    } else {
      os.Text(QEMJOB_NP_PIN, "", true);
      os.Text(QEMJOB_NP_NEWPIN, newPin, true);
    }
    newPin.Wipe();
    LONG done = 0;
    const DWORD status = os.Run(done);
    const DWORD f = CqemIsErrorCode(status) ? status : static_cast<DWORD>(done);
    if (CqemSucceeded(f)) {
      result = QEM_S_OK;
    } else if (f == QEM_E_TIMEOUT) {
      Box(Text(4855, name));
      result = QEM_E_TIMEOUT;
    } else if (f == QEM_E_CANCELLED) {
      result = QEM_E_CANCELLED;
    } else {
      Box(Text(5075, name), caption);
      result = QEM_E_EXCEPTION;
    }
  } while (false);
  CloseSession(token);
  return result;
}
