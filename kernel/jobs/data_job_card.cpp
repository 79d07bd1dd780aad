// The data jobs' card road: the kernel's card list for the key, CqemCardPin for the card.
#include "kernel/jobs/data_job_card.h"

#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "kernel/pin/card_pin.h"

namespace {

// Routes the data jobs' card work: key lookup and DigestInfo signatures go to the kernel's signer
// card, while caller bytes and raw key operations each get a fresh CqemCardPin carrying the DoJob
// flags. Jobs fetch the card through CqemDataJobCardInUse, which prefers one set by
// CqemSetDataJobCard. The reader lookup uses neither.
class KernelDataJobCard final : public CqemDataJobCard {
 public:
  DWORD FindKey(const CqemString& container, CqemSignerKey& out) override {
    return CqemKernelSignerCard().FindKey(container, out);
  }
  DWORD Sign(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& digestInfo,
             CqemString& signature) override {
    return CqemKernelSignerCard().Sign(job, key, digestInfo, signature);
  }
  DWORD SignBytes(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& data,
                  DWORD doJobFlags, CqemString& signature) override {
    CqemCardPin pin;
    pin.m_dwFlags = doJobFlags;
    return pin.DoSignFile(job, key.card.get(), key.key, data, signature);
  }
  DWORD UsePrivateKey(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& data,
                      DWORD doJobFlags, CqemString& out) override {
    CqemCardPin pin;
    pin.m_dwFlags = doJobFlags;
    return pin.DecipherData(job, key.card.get(), key.key, data, out);
  }
};

// Returned by reference so that one static serves reading and setting; the pointer is not owned,
// so a card put here must outlive its use.
CqemDataJobCard*& TestCard() {
  static CqemDataJobCard* card = nullptr;
  return card;
}

}  // namespace

CqemDataJobCard& CqemDataJobCardInUse() noexcept {
  static KernelDataJobCard kernel;
  return TestCard() ? *TestCard() : kernel;
}

void CqemSetDataJobCard(CqemDataJobCard* card) noexcept { TestCard() = card; }

CqemString CqemReaderOfKey(const CqemSignerKey& key, const CqemString& container) {
  if (key.card && key.card->m_pTokenEntry && !key.card->m_pTokenEntry->m_strReaderName.IsEmpty())
    return key.card->m_pTokenEntry->m_strReaderName;
  CqemString reader(container);
  const LONG end = container.Find(";");
  // "Reader A;key1" has its ';' at 8 and gives "Reader A"; without one the whole text stays.
  if (end >= 0) static_cast<void>(container.Left(reader, static_cast<DWORD>(end)));
  return reader;
}
