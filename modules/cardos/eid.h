// The eID card's command set (qem1dnpa): recognition with the PACE channel opened by the
// reader (EstablishPACEChannel through SCardControl), the remembered card access number, the
// PIN and signature jobs and the display name. Where it meets the user is CqemEidUi: the Qt
// dialogs by default (eid_dialogs.h), a scripted stand-in in tests.
#pragma once

#include <functional>
#include <string>

#include "modules/cardos/card_os_frame.h"
#include "platform/os/types.h"

class CqemEidUi {
 public:
  virtual ~CqemEidUi() = default;
  // The CAN dialog for the reader: false when cancelled. text is the typed CAN or
  // "SecurePinEntry"; remember the state of "CAN für den angemeldeten Benutzer merken".
  virtual bool AskCan(const std::string& reader, std::string& text, bool& remember) = 0;
  // Runs the reader call while the connection dialog shows.
  virtual void WhileConnecting(const std::function<void()>& call) = 0;
};

namespace qem::cardos::eid {

inline constexpr const char* kReaderPrefix = "REINER SCT cyberJack RFID komfort";
inline constexpr const char* kSecureEntry = "SecurePinEntry";
// HKEY_CURRENT_USER\Software\Quillbox\Options, value "0x000100CA": the remembered CAN.
inline constexpr const char* kCanKey = "Software\\Quillbox\\Options";
inline constexpr const char* kCanValue = "0x000100CA";
// SCARD_CTL_CODE(3532) in the Windows form; the binding hands pcsc-lite its own numbering.
inline constexpr DWORD kPaceControl = 0x00313730u;

// null: the Qt dialogs.
void SetUi(CqemEidUi* ui) noexcept;
// The module-wide stored CAN (six characters or empty) and the certificate copy, for tests.
std::string StoredCan();
void ForgetCan() noexcept;

// The frame's hooks.
DWORD Recognise(CqemCardChannel& channel);
DWORD Run(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);
bool HostQuery(DWORD request, CqemCardChannel& channel, std::string& text);
std::string DisplayName(CqemCardChannel& channel);

// The EstablishPACEChannel command: with a CAN of six characters, or for entry on the reader's
// keypad (empty CAN).
std::string PaceCommand(const std::string& can);

}  // namespace qem::cardos::eid
