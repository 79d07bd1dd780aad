// CqemReaderAccess: the provider's own card access in the logon processes, where no kernel can
// be reached: the PC/SC readers, one connection at a time under the reader mutex
// "SEM_Mutex_" + reader name that the kernel shares, APDUs, READ BINARY to a file's end and DER
// object reads; beside it what the logon preparation found on the card. Readers known to need
// their maker's CT-API driver (the Cherry keyboard: "ChyCTApiSp.dll"; KOBIL readers: the driver
// under HKLM "SOFTWARE\KOBIL Systems\KOBIL CT-Api" "CTAPIPath") are used through it when it
// loads and a port answers, else through PC/SC.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "csp/csp_certificate.h"
#include "platform/os/types.h"

class CqemWinscard;

namespace csp {

// A certificate read from the card, with the select commands that reach its file.
struct CqemCardCertificate {
  CqemCspCertificate certificate;
  std::string path;  // hex APDUs: selections joined by ',' and ';' (the last is the file's)
};

class CqemReaderAccess final {
 public:
  static constexpr DWORD kMaxReaders = 10;
  // How long Connect waits for the reader mutex; QEM_CSP_MUTEX_WAIT_MS (1 to 12000) shortens it
  // for tests.
  static constexpr DWORD kMutexWaitMs = 12000;

  CqemReaderAccess();
  ~CqemReaderAccess();
  CqemReaderAccess(const CqemReaderAccess&) = delete;
  CqemReaderAccess& operator=(const CqemReaderAccess&) = delete;

  // Forgets the logon certificate and the certificate list; the PC/SC readers (at most 10).
  DWORD ListReaders();
  // The index of the reader of that name (same case), else -1.
  LONG FindReader(const std::string& name) const;
  // The reader mutex, then the card: 0x21000001. A mutex that stays held for 12 s fails the
  // connection (0xE100FFFF), as does a reader without a card.
  DWORD Connect(LONG index);
  // Leaves the card with the disposition, releases the mutex: 0x21000001, or 0 without a card.
  DWORD Disconnect(DWORD disposition);
  // One APDU; response holds its bytes with SW1 SW2 at the end. 0x21000001 when at least the
  // status came back, else 0.
  DWORD Transmit(const std::string& command, std::string& response, BYTE& sw1, BYTE& sw2);
  // The hex text of an APDU sent: 0x21000001 when it answered SW1 90.
  bool SendHex(const std::string& hex, std::string* data = nullptr);
  // READ BINARY from offset to the end of the selected file: 0x21000001, else 0.
  DWORD ReadBinary(std::string& out, DWORD offset);
  // One DER SEQUENCE with a long-form length from the selected file: 0x21000001 (empty for a
  // file that begins with FF), 0 otherwise.
  DWORD ReadObject(std::string& out, DWORD offset);
  // A command for the reader (toReader) or the card, without trace: through CT-API, or through
  // PC/SC to a reader that takes terminal commands there; 0 for other readers.
  DWORD TransmitToReader(bool toReader, const std::string& command, std::string& response,
                         BYTE& sw1, BYTE& sw2);
  // The ATR of the connected card.
  const std::string& Atr() const noexcept { return m_atr; }
  // 0 plain PC/SC, 1 CT-API driver, 2 a PC/SC reader that takes terminal commands.
  int ReaderKind() const noexcept { return m_kind; }

  // What the logon preparation found.
  std::string atrText, gid, readableGid;
  std::vector<CqemCardCertificate> certificates;
  LONG logonCertificate = -1;  // index into certificates
  LONG logonReader = -1;
  std::string logonPin;

 private:
  std::unique_ptr<CqemWinscard> m_pcsc;
  std::intptr_t m_context = 0;
  std::vector<std::string> m_readers;
  std::intptr_t m_card = 0;
  DWORD m_protocol = 0;
  LONG m_current = -1;
  HANDLE m_mutex = nullptr;
  std::string m_atr;
  int m_kind = 0;
  // The CT-API driver and its session.
  using CtInit = signed char (*)(unsigned short, unsigned short);
  using CtData = signed char (*)(unsigned short, unsigned char*, unsigned char*, unsigned short,
                                 const unsigned char*, unsigned short*, unsigned char*);
  using CtClose = signed char (*)(unsigned short);
  HMODULE m_driver = nullptr;
  CtInit m_ctInit = nullptr;
  CtData m_ctData = nullptr;
  CtClose m_ctClose = nullptr;
  unsigned short m_port = 0;

  bool OpenCtApi(const std::string& driver);
  void CloseDriver() noexcept;
  DWORD CtTransmit(unsigned char destination, const std::string& command, std::string& response,
                   BYTE& sw1, BYTE& sw2);
};

// The provider's one reader access object.
CqemReaderAccess& ReaderAccess();

}  // namespace csp
