// CqemRegCertEntry: what the store registration reads and writes of one certificate of a card:
// the kernel's key entry (its certificate, key container, usage flags, key kind) and the
// registration flags that carry the store state from insertion to removal.
#pragma once

#include <string>

#include "platform/os/types.h"

struct CqemRegCertEntry {
  // Registration flags.
  static constexpr DWORD kFoundInStore = 0x1;  // the certificate was in the store being marked
  static constexpr DWORD kHadKeyLink = 0x2;    // that copy had a key-provider link
  static constexpr DWORD kWrittenToMy = 0x4;   // this module wrote it into "My"

  // Usage flags of the card profile.
  static constexpr DWORD kUsageSignature = 0x1;
  static constexpr DWORD kUsageSignatureProper = 0x2;
  static constexpr DWORD kUsageMailMask = 0x300;
  static constexpr DWORD kUsageAuthentication = 0x1000;
  static constexpr DWORD kUsageEncryption = 0x30000;

  std::string der{};        // the certificate, or a userCertificate value holding one
  std::string container{};  // the kernel's key container text
  DWORD usageFlags = 0;
  DWORD keyKind = 0;
  DWORD registrationFlags = 0;
  DWORD digestId = 0;     // the key's suite digest id (0: none)
  std::string keyReference{};         // the key-reference text
  std::string firstPins{}, secondPins{};  // the two reference lists (PIN names, ";"-ended)
  std::string securityEnvironment{};  // an MSE command in hex
  LONG recordIndex = -1;  // the key entry's place in the kernel's card record
};
