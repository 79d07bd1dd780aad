// The NetKey preparation of the registration pass: a built-in RSA public key installed once on
// a NetKey card under key reference 0x77 (MSE SET with a public-key template), after the user's
// global PIN was verified by a PIN job. The MSE goes out only after a good verification, and the
// options the PIN job is run under are restored by a scope guard however the step ends.
#pragma once

#include <functional>
#include <string>

#include "platform/os/types.h"

// The card channel: one APDU out, the response with its two status bytes back; false when the
// card gave no answer.
class CqemRegCertCard {
 public:
  virtual ~CqemRegCertCard() = default;
  virtual bool Transmit(const std::string& command, std::string& response) = 0;
};

// The option store as the preparation uses it.
class CqemRegCertOptions {
 public:
  virtual ~CqemRegCertOptions() = default;
  // The number, or the fallback when it cannot be read.
  virtual DWORD GetNumber(DWORD id, DWORD fallback) = 0;
  virtual void SetNumber(DWORD id, DWORD value) = 0;
};

struct CqemNetKeyRoad {
  CqemRegCertCard* card = nullptr;
  CqemRegCertOptions* options = nullptr;
  // The PIN job (QEMJOB_JOB_VERIFYPIN for "PW1.CH;" on the reader); its result.
  std::function<DWORD(const std::string& reader)> verifyPin;
  // An information box (caption "Varentek Quillbox").
  std::function<void(const std::string& text)> notice;
  std::string reader;
  // The public key as the hex text of its DER SubjectPublicKeyInfo.
  std::string publicKeyHex;
};

enum class CqemNetKeyOutcome {
  TransportPin,   // 69 85: the global PIN is still in its transport state (notice shown)
  NotAsked,       // another VERIFY status, or the card's files could not be selected
  AlreadyThere,   // records 5 and 6 of EF 4500 hold the key
  VerifyFailed,   // the PIN job failed: no MSE was sent
  Installed,      // the MSE SET was sent after a good verification
  BadKey,         // the built-in key's modulus is not 128 bytes: the whole pass ends
};

CqemNetKeyOutcome CqemPrepareNetKey(const CqemNetKeyRoad& road);

// The built-in terminal key (RSA, 1024-bit modulus) as the hex text of its DER
// SubjectPublicKeyInfo.
const char* CqemNetKeyPublicKey() noexcept;
