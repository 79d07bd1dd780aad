// The certificate lists the kernel's jobs and views work with: usable certificates of the
// cards and the "My" store, card certificates, a store certificate by key container, the
// certificates the user trusts.
#pragma once

#include "platform/os/types.h"

class CqemCardLayer;
class CqemCertificate;
class CqemCertList;
class CqemOptionsClient;

// Usage codes.
inline constexpr DWORD kQemUsageSignature = 1;       // digitalSignature
inline constexpr DWORD kQemUsageNonRepudiation = 2;  // nonRepudiation
inline constexpr DWORD kQemUsageEither = 3;
inline constexpr DWORD kQemUsageEncipherment = 0x10000;  // keyEncipherment
// Any other code (the viewers pass -1) applies no key-usage test.

// Where the routines read their surroundings; the defaults are the kernel's.
struct CqemCollectionSources {
  CqemOptionsClient* options = nullptr;  // null: the kernel's options client
  CqemCardLayer* cards = nullptr;        // null: the kernel's card layer
  // How long to wait for running card identifications before taking the cards identified so
  // far.
  DWORD identificationWaitMs = 30000;
};

// Store certificates (options 0x12 and 0x13 decide which), then, after running identifications
// ended (or the wait ran out), the usable signature-key certificates of present cards. 0.
DWORD CollectUsableCertificates(CqemCertList& list, DWORD usage,
                                const CqemCollectionSources& sources = {});
// The certificates of present cards for the viewers: signature and exchange keys, three-part
// container names, no store, no wait. 0.
DWORD CollectCardCertificates(CqemCertList& list, DWORD usage,
                              const CqemCollectionSources& sources = {});
// The "My" store certificate whose key container has exactly that name, decoded into out with
// its key fields: 0x21000001, else 0 (also after an exception).
DWORD FindKeyContainerCertificate(const char* containerName, CqemCertificate& out) noexcept;
// Empties the list and fills it with the trusted certificates that option 0x3F selects (0x10
// trust lists, 0x02 the "Root" store, 0x01 the trusted-certificates folder and its
// containers; unreadable: all, 0: the trust lists). 0x21000001 when the list is not empty,
// else 0.
DWORD LoadTrustedCertificates(CqemCertList& list, CqemOptionsClient* options = nullptr);
