// CqemSoftTokenModule: what the token modules that hold their own keys in CryptoAPI key
// containers share (qem0pfx: a PKCS#12 file, qem0mscapi: the "My" store): the one reader job,
// the certificate list with its enumeration, the token-operation inputs kept per token
// handle, signing and deciphering through the containers, the opening PIN and the watch thread.
//
// PINs: the inputs are wiped when replaced, when the token goes (its store is closed or the
// reader job closes) and at unload; the PIN a store was opened with is kept only as a salted
// SHA-256 digest and compared in constant time. No PIN is traced, logged or shown.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/thread.h"
#include "core/cert/cert_list.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

inline constexpr DWORD QEM_SCT_CARD_INSERTED_SOFT = 0x8080u;
inline constexpr DWORD QEM_SCT_CARD_REMOVED_SOFT = 0x808Bu;
inline constexpr DWORD QEM_SCT_READER_REMOVED_SOFT = 0x8096u;
inline constexpr DWORD QEM_SCT_READER_ATTACHED_SOFT = 0x8097u;

struct CqemSoftTokenNames {
  const char* moduleName;  // "qem0pfx.dll": also the settings section
  const char* info;        // QEMJOB_NP_MODULE_INFO
  const char* readerName;  // the one reader
  std::string_view state;  // QEMJOB_JOB_SC_GETSTATE: the marker in place of an ATR
  std::string_view type;   // QEMJOB_NP_SCT_TYPE bytes
};

// How the two modules differ in their key operations.
struct CqemSoftTokenRules {
  bool allDigests;        // SHA-1/256/384/512 DigestInfos (else SHA-1 at offset 15 only)
  bool signEveryMatch;    // walk every matching entry (else stop at the first)
  bool trySignatureKey;   // after AT_KEYEXCHANGE fails, AT_SIGNATURE
  bool decipherWinError;  // a failed CryptDecrypt answers the Windows error
};

class CqemSoftTokenModule {
 public:
  CqemSoftTokenModule(const CqemSoftTokenNames& names, const CqemSoftTokenRules& rules);
  virtual ~CqemSoftTokenModule();
  CqemSoftTokenModule(const CqemSoftTokenModule&) = delete;
  CqemSoftTokenModule& operator=(const CqemSoftTokenModule&) = delete;

  const CqemSoftTokenNames& Names() const noexcept { return m_names; }
  bool IsInitialised() const noexcept { return m_initialised; }
  void Initialise(const std::string& moduleFolder);
  // Stops the watch (waiting in 100 ms steps), closes the store, wipes PINs and inputs.
  void Shutdown();

  // SetJob 0x4101: the one reader job (0x21000001 with *job), 0 for a second call.
  DWORD OpenReader(LONG* job);
  bool IsReaderJob(LONG job) const noexcept { return job != 0 && job == m_job; }
  DWORD CloseReader(LONG job);
  void SetWindow(HWND window) noexcept { m_window = window; }
  void AddReaderIndex(LONG index);

  // SetData 0x800010C1..C3 for a token handle: 0x21000001, or 0xE100FFFC for a value that is
  // no byte array (the stored input stays).
  DWORD SetInput(DWORD id, DWORD token, const VARIANT& value);
  // GetData with a token id in the job-handle position; out gets bytes where there are any.
  DWORD TokenRequest(DWORD id, DWORD token, VARIANT* out);

  // DoJob 0x4102 and 0x4103.
  DWORD StartThreads();
  DWORD StopThreads();
  // SetData 0x4203 on the reader job: open a PKCS#12 image or file with a PIN from the prompt.
  DWORD ReaderCommand(const VARIANT& value);

  // Why the token is closed (kQemSoftTokenPinCancelled, kQemSoftTokenPinRefused), 0 otherwise.
  LONG ClosedCause() const noexcept { return m_closedCause; }

  // The certificate identifier: SHA-1 of the DER image, 40 upper-case hex characters.
  static std::string CertificateId(const BYTE* der, DWORD length);

 protected:
  struct Inputs {
    CqemString data, certificateId, pin;
    void Wipe() noexcept;
  };

  virtual void LoadSettings(const std::string& moduleFolder) = 0;
  // After the watch thread started: the module's own opening, and START_THREADS' answer.
  virtual DWORD OnStartThreads() = 0;
  // One watch pass.
  virtual void WatchPass() = 0;
  // When the thread stops.
  virtual void OnWatchEnd() {}
  // At shutdown: the module's own settings (a configured PIN among them) wiped.
  virtual void ForgetSettings() {}
  // Fills the list from a newly opened store (the ignore list applied where the module has one).
  virtual void FillList(void* store) = 0;
  // Whether a reader-command open succeeds when the store opened but the list stayed empty.
  virtual std::string SerialNumber();
  virtual DWORD VerifyPin(const Inputs& inputs);

  // Imports the image with the PIN: the store, the list, the opening PIN's digest. 0x21000001,
  // or the Windows error as a result code.
  DWORD Import(const CqemString& pin);
  // Asks for the PIN and imports with it, saying a wrong PIN and asking again up to three times
  // in all; the closed cause follows. 0x21000001, 0xE100FFF5 when the prompt was cancelled, 0
  // when no PIN opened the image.
  DWORD OpenWithPrompt();
  void CloseStore();
  void Post(DWORD code);
  bool PinMatches(const CqemString& pin) const;
  void ForgetOpeningPin() noexcept;
  bool ReadImage(const std::vector<BYTE>& bytes);

  const CqemSoftTokenNames m_names;
  const CqemSoftTokenRules m_rules;
  std::string m_folder;
  bool m_initialised = false;
  mutable std::recursive_mutex m_lock;  // everything below but the flags

  std::vector<BYTE> m_image;  // the PKCS#12 image
  void* m_store = nullptr;    // HCERTSTORE of the last import
  CqemCertList m_list;
  DWORD m_cursor = 0;
  std::string m_lastCertificateId, m_lastContainer;
  std::map<DWORD, Inputs> m_inputs;  // per token handle

  BYTE m_pinSalt[16] = {};
  BYTE m_pinDigest[32] = {};
  bool m_hasOpeningPin = false;

  std::atomic<bool> m_opened{false};
  std::atomic<LONG> m_closedCause{0};  // set by each opening attempt
  std::atomic<bool> m_present{false};
  std::atomic<HWND> m_window{nullptr};
  std::atomic<LONG> m_readerIndex{-1};
  std::vector<LONG> m_readerIndices;
  LONG m_job = 0;
  bool m_handedOut = false;
  CqemThread m_thread;  // last: stopped before the members it reads

 private:
  DWORD Sign(const Inputs& inputs, std::vector<BYTE>& out);
  DWORD Decipher(const Inputs& inputs, std::vector<BYTE>& out);
  DWORD Watch(CqemThread& thread);
};

// The module's one instance, defined by each soft-token module.
CqemSoftTokenModule& CqemSoftTokenModuleOf();
