// CqemCspContext: one provider context, the key container of one card certificate as
// CPAcquireContext opened it, with what later calls learn about it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "csp/csp_certificate.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"

struct evp_cipher_ctx_st;
namespace CryptoPP {
class SymmetricCipher;
}

namespace csp {

// The decryption state of CPDecrypt: the cipher of an unwrapped session key and the plaintext
// it holds back (the last block, until Final shows whether it carries the padding).
struct CqemCspDecryptState {
  CqemCspDecryptState();
  ~CqemCspDecryptState();
  CqemCspDecryptState(const CqemCspDecryptState&) = delete;
  CqemCspDecryptState& operator=(const CqemCspDecryptState&) = delete;
  evp_cipher_ctx_st* cipher = nullptr;  // owned: Triple-DES
  // RC2, which OpenSSL keeps only in its legacy provider: the crypto service's cipher library.
  std::unique_ptr<CryptoPP::SymmetricCipher> rc2;
  bool started = false;
};

class CqemCspContext final : public platform::HandleObject {
 public:
  DWORD flags = 0;  // dwFlags of CPAcquireContext
  HWND parentWindow = nullptr;
  std::string sessionId;  // 40 upper-case hex digits of 20 random bytes
  std::weak_ptr<CqemCspContext> sharedContext;
  std::vector<CqemCspCertificate> certificates;  // the card-certificate listing
  std::string processPath;
  std::string processName;
  std::string userName;
  std::string readerContainer;  // "\\.\" + reader + "\" of the card that signed
  std::string containerName;
  std::string userKeyCertificate;  // DER of the user key's certificate
  std::string logonContainer;
  std::string certificateCache;  // DER of the container's certificate once known
  std::unique_ptr<CqemCspCertificate> containerCertificate;
  std::string namePart[6];  // the ';' pieces of a kernel container name; [1] the card number
  std::string logonPin;
  std::string adminPin;
  std::string signaturePin;
  DWORD algIndex = 0;
  DWORD algExIndex = 0;
  DWORD containerIndex = 0;
  std::unique_ptr<CqemCspDecryptState> decryptState;

  ~CqemCspContext() override;

  // Stores the name and splits it at ';' unless it names a card application (SIGG, NKS, TIKS).
  void SetContainerName(const std::string& name);
  // The card number: the text between the first and second ';' of the container name.
  std::string CardNumber() const;
  // The program is winlogon or lsass: the direct card road.
  bool InLogonProcess() const;
  bool ReaderContainerName() const;  // the container name begins with "\\.\"
};

// Case-insensitive prefix and suffix tests of ASCII text.
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
bool EndsWithNoCase(const std::string& text, const std::string& suffix);

}  // namespace csp
