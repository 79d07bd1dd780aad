// Key containers of this process, held by their certificates and found by name.
#include "platform/certstore/internal/key_containers.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace platform::certstore {

namespace {

// Creation files a container in a process-wide map of weak references and returns the owning
// pointer; lookup turns a name back into one under the same mutex. The map therefore never keeps a
// private key alive. Public-key export works on the container alone, without the lock.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<KeyContainer>, std::less<>> containers;
};

Registry& Containers() {
  static Registry registry;
  return registry;
}

}  // namespace

KeyContainer::KeyContainer(std::string name, evp_pkey_st* key)
    : m_name(std::move(name)), m_key(key) {
  // The caller keeps its own reference; the destructor drops this one.
  EVP_PKEY_up_ref(m_key);
}

// The registry is not touched here: a container may go at process exit, after the registry.
KeyContainer::~KeyContainer() { EVP_PKEY_free(m_key); }

std::shared_ptr<KeyContainer> CreateKeyContainer(evp_pkey_st* key) {
  unsigned char r[16];
  if (RAND_bytes(r, sizeof r) != 1) return nullptr;
  // 32 hex digits, 4 hyphens, 2 braces and the terminator need 39 bytes.
  char name[40];
  std::snprintf(name, sizeof name,
                "{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}", r[0],
                r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13],
                r[14], r[15]);
  auto container = std::make_shared<KeyContainer>(name, key);
  Registry& registry = Containers();
  std::lock_guard lock(registry.mutex);
  // Dead entries stay in the map until this sweep, since destruction leaves them behind.
  std::erase_if(registry.containers, [](const auto& entry) { return entry.second.expired(); });
  registry.containers[name] = container;
  return container;
}

std::shared_ptr<const KeyContainer> FindKeyContainer(std::string_view name) {
  Registry& registry = Containers();
  std::lock_guard lock(registry.mutex);
  const auto it = registry.containers.find(name);
  // An unswept entry whose container is gone also gives null.
  return it == registry.containers.end() ? nullptr : it->second.lock();
}

bool GetKeyContainerPublicKey(const KeyContainer* container, std::vector<BYTE>& spki) {
  if (!container) return false;
  unsigned char* der = nullptr;
  // A null der makes i2d_PUBKEY allocate the buffer, hence the OPENSSL_free below.
  const int n = i2d_PUBKEY(container->Key(), &der);
  if (n <= 0) return false;
  spki.assign(der, der + n);
  OPENSSL_free(der);
  return true;
}

}  // namespace platform::certstore
