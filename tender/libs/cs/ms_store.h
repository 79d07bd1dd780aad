// The store over the current user's system certificate stores ("AddressBook", "My", "CA",
// "Root"), loaded at the first refresh and again after a change notification.
#pragma once

#include "tender/libs/cs/fixed_store.h"

namespace pelmo {

class MsCertStore final : public CertStoreImp {
 public:
  static constexpr int kFlags = 8;
  MsCertStore() = default;
  ~MsCertStore() override;
  const char* location() const override { return ""; }
  const char* name() const override { return "Microsoft Certificate Store"; }
  int flags() const override { return kFlags; }
  // True when it loaded: the first time, and when a system store changed since.
  bool refresh() override;

 private:
  void loadAll();
  void loadSystemStore(int slot, const wchar_t* name, unsigned category, int trust);
  void* m_changeEvent = nullptr;
  void* m_stores[4] = {nullptr, nullptr, nullptr, nullptr};
};

CertStoreHandle createMsStore();

}  // namespace pelmo
