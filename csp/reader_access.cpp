// The provider's card access through PC/SC, under the kernel's reader mutex.
#include "csp/reader_access.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/config/winscard_binding.h"
#include "platform/contract/result_codes.h"
#include "platform/os/ascii_case.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"

namespace csp {

namespace {

// Sends APDUs over one of two routes and hides the choice from its callers: while m_port is
// non-zero they go through the CT-API driver, otherwise through the PC/SC card handle. ListReaders
// has to run first, because Connect takes an index into the list it leaves behind. The reader's
// named mutex is held from a successful Connect until Disconnect, so a whole card session stays in
// one process. The hex and file reading methods are built on Transmit and take the two status
// bytes off the data themselves.
constexpr DWORD kShareShared = 2;
constexpr DWORD kProtocolsT0T1 = 3;
constexpr DWORD kAttrAtr = 0x00090303;
// Room for one response, status bytes included; both transmit routes start with this size and then
// cut the string to what was received.
constexpr DWORD kResponseSize = 1026;
// Each READ BINARY of ReadBinary asks for 250 bytes.
constexpr BYTE kReadLength = 0xFA;
// The largest piece ReadObject asks for, 120 bytes.
constexpr DWORD kObjectPiece = 0x78;

// Two digits make one byte, so "00B0" gives the bytes 00 B0. An odd last digit is dropped, and a
// pair such as "ZZ" makes std::stoi throw through SendHex to its caller.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

constexpr unsigned short kTerminal = 1;
constexpr unsigned char kToCard = 0;
constexpr unsigned char kToReader = 1;
constexpr unsigned char kFromHost = 2;
constexpr unsigned short kMaxPort = 8;

bool StartsNoCase(const std::string& text, const char* prefix) {
  return platform::StartsWithNoCase(text, prefix);
}

// The reader's kind and its CT-API driver by the reader's name.
int KindOf(const std::string& reader, std::string& driver) {
  driver.clear();
  if (StartsNoCase(reader, "Cherry GmbH SmartCardKeyboard")) {
    driver = "ChyCTApiSp.dll";
    return 1;
  }
  if (StartsNoCase(reader, "REINER SCT cyberJack")) return 2;
  if (!StartsNoCase(reader, "SCM Microsystems Inc. SPRx32") &&
      (StartsNoCase(reader, "KOBIL Systems B1 Pro") ||
       StartsNoCase(reader, "KOBIL Systems KAAN Std Plus") ||
       StartsNoCase(reader, "KOBIL Systems KAAN SecOVID"))) {
    // A missing or empty registry value is no error: the reader then counts as kind 0 and is used
    // through PC/SC.
    char path[1024] = {};
    DWORD size = sizeof path;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KOBIL Systems\\KOBIL CT-Api", "CTAPIPath",
                     RRF_RT_REG_SZ, nullptr, path, &size) == ERROR_SUCCESS && path[0]) {
      driver = path;
      return 1;
    }
  }
  return 0;
}

// The variable can only shorten the wait: "500" gives 500 ms, while "0", "20000" or text without a
// number give the full 12000.
DWORD MutexWait() {
  const char* text = std::getenv("QEM_CSP_MUTEX_WAIT_MS");
  const long wait = text ? std::strtol(text, nullptr, 10) : 0;
  return wait >= 1 && wait <= static_cast<long>(CqemReaderAccess::kMutexWaitMs)
             ? static_cast<DWORD>(wait)
             : CqemReaderAccess::kMutexWaitMs;
}

}  // namespace

// A false return may leave the library loaded or a port open, so Connect calls CloseDriver after
// it. On success m_port is non-zero, which switches Transmit over to the driver.
bool CqemReaderAccess::OpenCtApi(const std::string& driver) {
  m_driver = LoadLibraryA(driver.c_str());
  if (!m_driver) return false;
  m_ctInit = reinterpret_cast<CtInit>(GetProcAddress(m_driver, "CT_init"));
  m_ctData = reinterpret_cast<CtData>(GetProcAddress(m_driver, "CT_data"));
  m_ctClose = reinterpret_cast<CtClose>(GetProcAddress(m_driver, "CT_close"));
  if (!m_ctInit || !m_ctData || !m_ctClose) return false;
  // The first port from 1 to 8 that CT_init accepts is kept, and setting m_port ends the loop.
  for (unsigned short port = 1; port <= kMaxPort && !m_port; ++port)
    if (m_ctInit(kTerminal, port) == 0) m_port = port;
  if (!m_port) return false;
  // The commands below are built with an explicit length of 5 because they contain zero bytes; as
  // plain C strings they would end after 20 11.
  std::string response;
  BYTE sw1 = 0, sw2 = 0;
  // RESET CT; then the card's ATR from a reset of the card (the logon preparation needs it).
  if (!CqemSucceeded(CtTransmit(kToReader, std::string("\x20\x11\x00\x00\x00", 5), response, sw1,
                                sw2)) ||
      sw1 != 0x90)
    return false;
  if (!CqemSucceeded(CtTransmit(kToReader, std::string("\x20\x11\x01\x01\x00", 5), response, sw1,
                                sw2)) ||
      sw1 != 0x90)
    return false;
  // CtTransmit succeeds only with two or more bytes, so taking off the status bytes can't wrap
  // below zero.
  m_atr = response.substr(0, response.size() - 2);
  return true;
}

// Also cleans up after a half-finished OpenCtApi. CT_close runs before FreeLibrary because its
// code lies in that library, and the cleared members make a second call do nothing.
void CqemReaderAccess::CloseDriver() noexcept {
  if (m_port && m_ctClose) (void)m_ctClose(kTerminal);
  m_port = 0;
  if (m_driver) (void)FreeLibrary(m_driver);
  m_driver = nullptr;
  m_ctInit = nullptr;
  m_ctData = nullptr;
  m_ctClose = nullptr;
}

DWORD CqemReaderAccess::CtTransmit(unsigned char destination, const std::string& command,
                                   std::string& response, BYTE& sw1, BYTE& sw2) {
  response.assign(kResponseSize, '\0');
  // CT_data takes both addresses by pointer and may write to them, so each call works on fresh
  // local copies.
  unsigned char dad = destination, sad = kFromHost;
  // In: the room in the buffer. Out: the number of bytes received.
  unsigned short length = static_cast<unsigned short>(kResponseSize);
  if (!m_ctData ||
      m_ctData(kTerminal, &dad, &sad, static_cast<unsigned short>(command.size()),
               reinterpret_cast<const unsigned char*>(command.data()), &length,
               reinterpret_cast<unsigned char*>(response.data())) != 0 ||
      length < 2) {
    // On failure the response is empty, and sw1 and sw2 keep the values the caller put there.
    response.clear();
    return 0;
  }
  response.resize(length);
  sw1 = static_cast<BYTE>(response[length - 2]);
  sw2 = static_cast<BYTE>(response[length - 1]);
  return QEM_S_OK;
}

DWORD CqemReaderAccess::TransmitToReader(bool toReader, const std::string& command,
                                         std::string& response, BYTE& sw1, BYTE& sw2) {
  if (m_port) return CtTransmit(toReader ? kToReader : kToCard, command, response, sw1, sw2);
  // Without a CT-API port only a kind 2 reader takes terminal commands, by the same path as card
  // commands; for others nothing is sent.
  if (toReader && m_kind != 2) return 0;
  return Transmit(command, response, sw1, sw2);
}

CqemReaderAccess::CqemReaderAccess() : m_pcsc(std::make_unique<CqemWinscard>()) {}

// The card is left before the context is released, since the card handle belongs to that context.
CqemReaderAccess::~CqemReaderAccess() {
  (void)Disconnect(0);
  if (m_context) (void)m_pcsc->ReleaseContext(m_context);
  std::fill(logonPin.begin(), logonPin.end(), '\0');
}

// Returns 0 when no reader is listed, but passes on the PC/SC code when no context can be made.
// The old list is dropped first, so indexes from an earlier call no longer count.
DWORD CqemReaderAccess::ListReaders() {
  logonCertificate = -1;
  certificates.clear();
  m_readers.clear();
  if (!CqemSucceeded(m_pcsc->Load())) return QEM_E_EXCEPTION;
  // A context is reused while it is still valid; it can become invalid, for instance when the
  // smart card service restarts.
  if (!m_context || m_pcsc->IsValidContext(m_context) != 0) {
    m_context = 0;
    const DWORD rc = m_pcsc->EstablishContext(0, &m_context);
    if (rc != 0) {
      m_context = 0;
      return rc;
    }
  }
  DWORD length = 0;
  // The first call only asks for the length, the second fills a buffer of that size.
  if (m_pcsc->ListReaders(m_context, nullptr, nullptr, &length) != 0 || !length) return 0;
  std::string names(length, '\0');
  if (m_pcsc->ListReaders(m_context, nullptr, names.data(), &length) != 0) return 0;
  // The names come one after another, each ended by a zero, with an empty name at the end:
  // "A\0B\0\0" gives "A" and "B".
  for (size_t at = 0; at < names.size() && names[at] && m_readers.size() < kMaxReaders;) {
    const size_t end = names.find('\0', at);
    m_readers.push_back(names.substr(at, end - at));
    at = end + 1;
  }
  return QEM_S_OK;
}

LONG CqemReaderAccess::FindReader(const std::string& name) const {
  const auto at = std::find(m_readers.begin(), m_readers.end(), name);
  return at == m_readers.end() ? -1 : static_cast<LONG>(at - m_readers.begin());
}

// The index is checked before the old connection is dropped, so a bad index leaves that connection
// as it was.
DWORD CqemReaderAccess::Connect(LONG index) {
  if (index < 0 || static_cast<size_t>(index) >= m_readers.size()) return QEM_E_INVALID_PARAMETER;
  (void)Disconnect(0);
  const std::string& reader = m_readers[static_cast<size_t>(index)];
  m_mutex = CreateMutexA(nullptr, FALSE, ("SEM_Mutex_" + reader).c_str());
  const DWORD waited = m_mutex ? WaitForSingleObject(m_mutex, MutexWait()) : WAIT_FAILED;
  // An abandoned mutex counts as obtained: its last owner ended without releasing it, and
  // ownership has passed to this thread.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    // Without the mutex another process may be in the middle of its card session.
    if (m_mutex) (void)CloseHandle(m_mutex);
    m_mutex = nullptr;
    return QEM_E_EXCEPTION;
  }
  std::string driver;
  m_kind = KindOf(reader, driver);
  if (m_kind == 1) {
    if (OpenCtApi(driver)) {
      m_current = index;
      return QEM_S_OK;
    }
    // No driver, or no port answers: PC/SC.
    CloseDriver();
    // Kind 0 makes TransmitToReader treat the reader as plain PC/SC from here on.
    m_kind = 0;
  }
  QemScardHandle card = 0;
  DWORD protocol = 0;
  const DWORD connected =
      m_pcsc->Connect(m_context, reader.c_str(), kShareShared, kProtocolsT0T1, &card, &protocol);
  if (connected != 0 || !card) {
    (void)ReleaseMutex(m_mutex);
    (void)CloseHandle(m_mutex);
    m_mutex = nullptr;
    return QEM_E_EXCEPTION;
  }
  m_card = card;
  m_protocol = protocol;
  m_current = index;
  BYTE atr[36];
  DWORD atrLength = sizeof atr;
  m_atr.clear();
  if (m_pcsc->GetAttrib(m_card, kAttrAtr, atr, &atrLength) == 0 && atrLength)
    m_atr.assign(reinterpret_cast<char*>(atr), atrLength);
  DWORD state = 0;
  // The call above may have changed the length, so the full buffer size is set again. If this way
  // gives no ATR either, Connect still succeeds and Atr() is empty.
  atrLength = sizeof atr;
  // A reader driver without the ATR attribute: the reader state carries it.
  if (m_atr.empty() &&
      m_pcsc->GetStatusChange(m_context, 0, reader.c_str(), 0, &state, atr, &atrLength) == 0)
    m_atr.assign(reinterpret_cast<char*>(atr), std::min<DWORD>(atrLength, sizeof atr));
  return QEM_S_OK;
}

// The card is left before the mutex is released, so the next process never meets a session still
// open. The result is success when either route closed something.
DWORD CqemReaderAccess::Disconnect(DWORD disposition) {
  DWORD result = 0;
  if (m_port && m_ctClose && m_ctClose(kTerminal) == 0) result = QEM_S_OK;
  // Cleared before CloseDriver, which would otherwise call CT_close a second time.
  m_port = 0;
  CloseDriver();
  m_kind = 0;
  if (m_card && m_pcsc->Disconnect(m_card, disposition) == 0) result = QEM_S_OK;
  m_card = 0;
  m_protocol = 0;
  if (m_mutex) {
    (void)ReleaseMutex(m_mutex);
    (void)CloseHandle(m_mutex);
    m_mutex = nullptr;
  }
  m_current = -1;
  return result;
}

DWORD CqemReaderAccess::Transmit(const std::string& command, std::string& response, BYTE& sw1,
                                 BYTE& sw2) {
  if (m_port) return CtTransmit(kToCard, command, response, sw1, sw2);
  response.assign(kResponseSize, '\0');
  DWORD received = kResponseSize;
  if (!m_card ||
      m_pcsc->Transmit(m_card, m_protocol, reinterpret_cast<const BYTE*>(command.data()),
                       static_cast<DWORD>(command.size()), reinterpret_cast<BYTE*>(response.data()),
                       &received) != 0 ||
      received < 2) {
    response.clear();
    return 0;
  }
  response.resize(received);
  sw1 = static_cast<BYTE>(response[received - 2]);
  sw2 = static_cast<BYTE>(response[received - 1]);
  return QEM_S_OK;
}

// Looks at SW1 alone, so 90 with any SW2 passes. The caller's data is written only on success and
// without the status bytes.
bool CqemReaderAccess::SendHex(const std::string& hex, std::string* data) {
  std::string response;
  BYTE sw1 = 0, sw2 = 0;
  if (!CqemSucceeded(Transmit(FromHex(hex), response, sw1, sw2)) || sw1 != 0x90) return false;
  if (data) *data = response.substr(0, response.size() - 2);
  return true;
}

DWORD CqemReaderAccess::ReadBinary(std::string& out, DWORD offset) {
  out.clear();
  for (;;) {
    // The offset goes out high byte first: 300 is sent as 01 2C.
    const std::string command{'\x00', '\xB0', static_cast<char>(offset >> 8),
                              static_cast<char>(offset & 0xFF), static_cast<char>(kReadLength)};
    std::string response;
    BYTE sw1 = 0, sw2 = 0;
    if (!CqemSucceeded(Transmit(command, response, sw1, sw2))) return 0;
    const std::string data = response.substr(0, response.size() - 2);
    // 62 82 says that the file ended before the requested length. A 600-byte file read from 0
    // comes as 250, 250 and then 100 bytes with this status.
    if (sw1 == 0x62 && sw2 == 0x82) {
      out += data;
      return QEM_S_OK;
    }
    // An empty answer with 90 00 would never move the offset on, so it ends the loop as a failure.
    // Pieces read before it stay in out.
    if (sw1 != 0x90 || sw2 != 0x00 || data.empty()) return 0;
    out += data;
    // Moves on by what came back rather than by what was asked, so a short piece leaves no gap.
    offset += static_cast<DWORD>(data.size());
  }
}

DWORD CqemReaderAccess::ReadObject(std::string& out, DWORD offset) {
  out.clear();
  const std::string head{'\x00', '\xB0', static_cast<char>(offset >> 8),
                         static_cast<char>(offset & 0xFF), '\x04'};
  std::string response;
  BYTE sw1 = 0, sw2 = 0;
  if (!CqemSucceeded(Transmit(head, response, sw1, sw2)) || response.size() != 6 || sw1 != 0x90 ||
      sw2 != 0x00)
    return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(response.data());
  if (b[0] == 0xFF) return QEM_S_OK;
  if (b[0] != 0x30) return 0;
  // The total includes the header: 30 82 03 10 gives 3 * 256 + 16 + 4 = 788, and 30 81 90 gives
  // 144 + 3 = 147. Other length forms are refused.
  DWORD total = 0;
  if (b[1] == 0x81) total = b[2] + 3u;
  else if (b[1] == 0x82) total = b[2] * 256u + b[3] + 4u;
  else return 0;
  // Reads again from the start of the object, so out holds the header too. 788 bytes take six
  // pieces of 120 and one of 68.
  while (out.size() < total) {
    const DWORD at = offset + static_cast<DWORD>(out.size());
    const DWORD piece = std::min<DWORD>(kObjectPiece, total - static_cast<DWORD>(out.size()));
    const std::string read{'\x00', '\xB0', static_cast<char>(at >> 8), static_cast<char>(at & 0xFF),
                           static_cast<char>(piece)};
    // At least one data byte besides the status is required, so each round makes progress.
    if (!CqemSucceeded(Transmit(read, response, sw1, sw2)) || sw1 != 0x90 || response.size() < 3) {
      out.clear();
      return 0;
    }
    out += response.substr(0, response.size() - 2);
  }
  // Cuts off whatever a card sent beyond the requested piece.
  out.resize(total);
  return QEM_S_OK;
}

// Built at the first call. The object has no lock of its own, so callers have to keep their calls
// apart.
CqemReaderAccess& ReaderAccess() {
  static CqemReaderAccess access;
  return access;
}

}  // namespace csp

