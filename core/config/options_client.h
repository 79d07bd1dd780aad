// CqemOptionsClient: the numbered options, from the options object or from the registry script.
//
// Server mode: the client creates the options object (options_interface.h) on first use and
// asks it for every value. File mode: the values come from the registry script beside the
// library (kernel build, "qemOptions.reg") or beside the program (connector build,
// "HKLM_Options.reg"); writes are refused there. The mode is settled by the first connection:
//   kernel build     Connect: the script's own switch (option 0x80000000);
//                    ConnectWithMode: a negative mode (the kernel's start argument)
//   connector build  Connect: the library's folder differs from the installation's (InstallDir)
//                    ConnectWithAlternatives: the program is qemSEMm
//
// Server mode keeps the object's answers in the process while the server's change count stays
// the same (option_answer_cache.h): a read asks the server only after a change or the first time.
//
// Every operation connects first and returns a result code, above 0 for success; its
// out-parameters are cleared first. Until a connection is usable (no options object, or its
// answer for option -1 no boolean) every operation answers 0.
//
// Threads: one instance serves every thread of the process; its state is locked, and the first
// connection happens once even when threads race for it. The options object belongs to the
// apartment of the thread that connected: a call from another apartment (RPC_E_WRONG_THREAD)
// is repeated once on a fresh object made on the calling thread, which needs COM initialised
// there already (the client initialises it only on the connecting thread).
//
// Build differences: the connector build has Connect, ConnectWithAlternatives, GetDword,
// GetString, SetOption and the folders 48 to 50; the kernel build has everything but
// ConnectWithAlternatives.
#pragma once

#include <mutex>

#include "core/base/byte_string.h"
#include "core/config/option_answer_cache.h"
#include "core/config/options_interface.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"

// Where a client finds its script and judges its mode.
struct CqemOptionsPlaces {
  // The folder of the library's own file, ending in a separator (%INSTALLDIR% in texts).
  CqemString libraryFolder;
  // The full path of the process's program file.
  CqemString programFile;
};

class CqemOptionsClient final {
 public:
  // The process's own places: the installation folder the suite's libraries lie in, and the
  // running program. They are looked up on the first connection.
  CqemOptionsClient() noexcept;
  explicit CqemOptionsClient(const CqemOptionsPlaces& places);
  // Disconnect.
  ~CqemOptionsClient();
  CqemOptionsClient(const CqemOptionsClient&) = delete;
  CqemOptionsClient& operator=(const CqemOptionsClient&) = delete;

  // Connects unless already connected; returns the state: 0x21000001 in file mode, the options
  // object's result for option -1 in server mode, -1 (as DWORD) when no object could be made,
  // 0xE100FFF3 when its answer was no boolean (connector with alternatives: also when none of
  // the classes could be made).
  DWORD Connect() noexcept;
#ifndef QEM_CONNECTOR_BUILD
  // Connects once, in file mode when mode is negative; the script's switch is not consulted.
  DWORD ConnectWithMode(LONG mode) noexcept;
#else
  // The connector's per-job clients: connects once. File mode when the program is qemSEMm;
  // otherwise the options object, or with alternatives not null the first of the classes of
  // kServerClasses that can be made.
  DWORD ConnectWithAlternatives(const void* alternatives) noexcept;
#endif
  // Releases the options object and returns to the unconnected state (the library's unload,
  // the connector's release of a per-job client); the next operation connects anew.
  void Disconnect() noexcept;

  // Reads: the options object's result (0 for an unknown option), 0xE100FFF3 when the value has
  // the wrong type, 0xE100FFFF when the call fails (GetBool: 0), 0 when its repeat on a fresh
  // object fails. File mode: 0x21000001, or 0 with false, 0 or an empty text when the script or
  // the entry is missing.
  DWORD GetDword(DWORD id, DWORD& value) noexcept;
  DWORD GetString(DWORD id, CqemString& value) noexcept;
#ifndef QEM_CONNECTOR_BUILD
  // Option 0x80000000 answers the mode itself: true in file mode, 0x21000001.
  DWORD GetBool(DWORD id, bool& value) noexcept;
  // The same plus the option's usage flags: its Admin flags when the caller has the
  // administrator flag, else its User flags; 0 in file mode. The usage call's result.
  DWORD GetBoolAndScope(DWORD id, bool& value, DWORD& usage) noexcept;
  DWORD GetDwordAndScope(DWORD id, DWORD& value, DWORD& usage) noexcept;
  DWORD GetStringAndScope(DWORD id, CqemString& value, DWORD& usage) noexcept;
#endif

  // Writes (server mode only; 0 in file mode and before a usable connection): the options
  // object's result, 0xE100FFFF when the call fails, 0 when its repeat fails.
  DWORD SetOption(DWORD id, DWORD value) noexcept;  // VT_I4
#ifndef QEM_CONNECTOR_BUILD
  DWORD SetBool(DWORD id, bool value) noexcept;          // VT_BOOL, true as -1
  DWORD SetString(DWORD id, const char* text) noexcept;  // VT_BSTR; null text: null BSTR
  // Ask the options object to reload from the registry, or to save the changed user values.
  DWORD LoadOptions() noexcept;
  DWORD SaveOptions() noexcept;
#endif

  // Folder options, always ending in a separator. 48 to 50: the option's folder, created when
  // missing; the read's result, or the folder creation's (a failed read leaves "/").
  DWORD GetCrlFolder(CqemString& path) noexcept;
  DWORD GetPkdFolder(CqemString& path) noexcept;
  DWORD GetTrustListFolder(CqemString& path) noexcept;
  // The look-ups in those folders are core/cert/cert_folders.h's.
#ifndef QEM_CONNECTOR_BUILD
  // 51 and 53: a missing or empty option falls back to the user's documents folder plus
  // "AttributeCertificates/" or "VerificationProtocols/"; a failed read returns its result
  // and creates nothing, otherwise the folder is created.
  DWORD GetAttributeCertificateFolder(CqemString& path) noexcept;
  DWORD GetVerificationProtocolFolder(CqemString& path) noexcept;
#endif

 private:
  enum class Kind { Bool, Number, Text };
  struct Connection;
  struct Outputs;

  Connection Current() noexcept;
  void ConnectLocked() noexcept;
  void Establish(bool fileMode, bool alternatives) noexcept;
  bool FindPlacesLocked() noexcept;
  DWORD Read(DWORD id, Kind kind, const Outputs& out, bool withScope) noexcept;
  DWORD ReadFromServer(const Connection& c, DWORD id, Kind kind, const Outputs& out,
                       bool withScope) noexcept;
  DWORD Write(DWORD id, const VARIANT& value) noexcept;
  DWORD FolderOption(DWORD id, CqemString& path) noexcept;
#ifndef QEM_CONNECTOR_BUILD
  DWORD DocumentsFolderOption(DWORD id, const char* fallback, CqemString& path) noexcept;
  DWORD ServerRequest(bool save) noexcept;
#endif

  // Held while the state is read or changed, never during a call into the options object
  // except the connecting one; recursive because that call may dispatch an incoming call that
  // reads an option on the same thread (it then sees the state -1 and answers 0).
  std::recursive_mutex m_lock;
  platform::ComPtr<IDispatch> m_server;
  bool m_bAdministrator = false;
  LONG m_lState = 0;
  bool m_bFileMode = false;
  int m_nServerClass = 0;  // the kServerClasses entry that was made
  bool m_bPlacesKnown;
  CqemOptionsPlaces m_places;
  CqemString m_script;  // the registry script's full path
  // The server's answers while its change count says they hold (server mode only).
  CqemOptionAnswerCache m_answers;
};

// The process-wide client of this library, made on first use.
CqemOptionsClient& CqemGetOptionsClient() noexcept;
