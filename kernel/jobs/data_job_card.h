// The card road of the data jobs: the key of a container text, a signature over caller bytes,
// and the raw private-key operation of job 0x2501. The kernel's goes through the card list and
// CqemCardPin; tests put a card of their own in its place.
#pragma once

#include "core/base/byte_string.h"
#include "kernel/jobs/signer.h"
#include "platform/os/types.h"

class CqemWrapIqemJob;

class CqemDataJobCard : public CqemSignerCard {
 public:
  // The card signature of the bytes as they are (a digest or a DigestInfo), with the DoJob
  // flags in the signing record; signature emptied first. The signing path's result.
  virtual DWORD SignBytes(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& data,
                          DWORD doJobFlags, CqemString& signature) = 0;
  // The key's raw private-key operation on the bytes (the card's deciphering road), asking for
  // the PIN itself; out emptied first. The card path's result.
  virtual DWORD UsePrivateKey(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& data,
                              DWORD doJobFlags, CqemString& out) = 0;
};

// The card the data jobs use: the one a test set, else the kernel's.
CqemDataJobCard& CqemDataJobCardInUse() noexcept;
// Puts a card in place of the kernel's (null: the kernel's again). Not thread-safe: tests only.
void CqemSetDataJobCard(CqemDataJobCard* card) noexcept;

// The reader of a signing key: its card's token entry's reader name, else the container text
// up to its first ';'.
CqemString CqemReaderOfKey(const CqemSignerKey& key, const CqemString& container);
