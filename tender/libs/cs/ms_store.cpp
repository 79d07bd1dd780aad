// MsCertStore on the platform's certificate stores; their change events come from inotify.
#include "tender/libs/cs/ms_store.h"

#include "platform/certstore/cert_store.h"
#include "platform/os/handles.h"
#include "platform/os/sync.h"
#include "tender/libs/util/caught.h"

namespace pelmo {
namespace {

struct SystemStore {
  const wchar_t* name;
  unsigned category;
  int trust;
};
const SystemStore kSystemStores[] = {{L"AddressBook", 2, 0}, {L"My", 2, 0}, {L"CA", 4, 1}, {L"Root", 8, 3}};

}  // namespace

MsCertStore::~MsCertStore() {
  if (m_changeEvent) CloseHandle(m_changeEvent);
  for (int slot = 3; slot >= 0; --slot)
    if (m_stores[slot]) CertCloseStore(static_cast<HCERTSTORE>(m_stores[slot]), CERT_CLOSE_STORE_FORCE_FLAG);
}

bool MsCertStore::refresh() {
  if (!m_changeEvent) {
    loadAll();
    return true;
  }
  if (WaitForSingleObject(m_changeEvent, 0) != WAIT_OBJECT_0) return false;
  loadAll();
  return true;
}

void MsCertStore::loadAll() {
  if (!m_changeEvent) m_changeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // A reload replaces the index: certificates taken out of a system store disappear, and none is
  // listed twice.
  clearEntries();
  for (int slot = 0; slot < 4; ++slot)
    loadSystemStore(slot, kSystemStores[slot].name, kSystemStores[slot].category, kSystemStores[slot].trust);
}

void MsCertStore::loadSystemStore(int slot, const wchar_t* name, unsigned category, int trust) {
  auto store = static_cast<HCERTSTORE>(m_stores[slot]);
  if (!store) {
    // Read only: this store never changes the system stores.
    store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG, name);
    if (!store) return;
    m_stores[slot] = store;
    if (m_changeEvent) CertControlStore(store, 0, CERT_STORE_CTRL_NOTIFY_CHANGE, &m_changeEvent);
  } else {
    // The handle reads a snapshot of the store's file: take the file as it is now.
    CertControlStore(store, 0, CERT_STORE_CTRL_RESYNC, nullptr);
  }
  PCCERT_CONTEXT context = nullptr;
  while ((context = CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_ANY, nullptr,
                                               context)) != nullptr) {
    RefPtr<MainCert> cert = createMainCert(context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded);
    if (!cert) continue;  // an entry without a certificate answers nothing
    addEntry(StoreEntry::create(cert->getHandle(), category, kFlags, trust));
  }
}

CertStoreHandle createMsStore() {
  try {
    return {&storeFunctions(), PELMO_NEW MsCertStore};
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return {&storeFunctions(), nullptr};
  }
}

}  // namespace pelmo
