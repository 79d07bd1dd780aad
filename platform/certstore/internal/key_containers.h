// The key containers of this process: private keys from PFX imports, by container name, never
// written anywhere. A container lives while something holds it (the certificates imported with
// it); the name then finds nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/export.h"
#include "platform/os/types.h"

struct evp_pkey_st;

namespace platform::certstore {

class KeyContainer final {
 public:
  // Takes one reference of key.
  KeyContainer(std::string name, evp_pkey_st* key);
  ~KeyContainer();
  KeyContainer(const KeyContainer&) = delete;
  KeyContainer& operator=(const KeyContainer&) = delete;

  const std::string& Name() const { return m_name; }
  evp_pkey_st* Key() const { return m_key; }

 private:
  std::string m_name;
  evp_pkey_st* m_key;
};

// A container with a fresh name ("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}") holding key (one
// reference taken); null when no random name can be had.
std::shared_ptr<KeyContainer> CreateKeyContainer(evp_pkey_st* key);

// The live container of that name, or null.
QEM_PLATFORM_API std::shared_ptr<const KeyContainer> FindKeyContainer(std::string_view name);

// The container's public key as DER SubjectPublicKeyInfo; false for a null container.
QEM_PLATFORM_API bool GetKeyContainerPublicKey(const KeyContainer* container,
                                               std::vector<BYTE>& spki);

}  // namespace platform::certstore
