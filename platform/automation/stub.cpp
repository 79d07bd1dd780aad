// Stubs: the objects other processes hold, released in their own apartment.
#include "platform/automation/internal/stub.h"

#include "platform/automation/internal/apartment_context.h"
#include "platform/automation/internal/link.h"
#include "platform/automation/internal/same_guid.h"
#include "platform/automation/internal/server_lifetime.h"
#include "platform/os/fault.h"

namespace platform::automation {
namespace {

// The pointers of a stub on their way to release; the server count drops once they are gone.
struct Released {
  std::vector<std::pair<IID, ComPtr<IUnknown>>> pointers;
  ~Released() {
    pointers.clear();
    ServerReferenceReleased();
  }
};

}  // namespace

Stub::Stub(ULONGLONG id, std::shared_ptr<ApartmentContext> apartment, ComPtr<IUnknown> identity)
    : m_id(id), m_apartment(std::move(apartment)), m_key(identity.Get()) {
  m_pointers.emplace_back(IID_IUnknown, std::move(identity));
  ServerReferenceAdded();
}

Stub::~Stub() { Disconnect(); }

HRESULT Stub::Interface(const IID& iid, ComPtr<IUnknown>& out) {
  ComPtr<IUnknown> identity;
  {
    std::lock_guard lock(m_mutex);
    if (m_released) return RPC_E_DISCONNECTED;
    for (const auto& [known, pointer] : m_pointers) {
      if (SameGuid(known, iid)) {
        out = pointer;
        return S_OK;
      }
    }
    identity = m_pointers.front().second;
  }
  void* raw = nullptr;
  const HRESULT hr = identity->QueryInterface(iid, &raw);
  if (FAILED(hr)) return hr;
  if (!raw) return E_NOINTERFACE;
  ComPtr<IUnknown> found = ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(raw));
  std::lock_guard lock(m_mutex);
  if (m_released) return RPC_E_DISCONNECTED;
  m_pointers.emplace_back(iid, found);
  out = std::move(found);
  return S_OK;
}

void Stub::Remember(const IID& iid, IUnknown* pointer) {
  std::lock_guard lock(m_mutex);
  if (m_released) return;
  for (const auto& entry : m_pointers)
    if (entry.first == iid) return;
  m_pointers.emplace_back(iid, ComPtr<IUnknown>(pointer));
}

void Stub::Disconnect() {
  Pointers pointers;
  {
    std::lock_guard lock(m_mutex);
    if (m_released) return;
    m_released = true;
    pointers.swap(m_pointers);
  }
  std::unique_ptr<Released> released;
  try {
    released = std::make_unique<Released>();
  } catch (...) {
    platform::NoteCaught(__func__);
    pointers.clear();  // out of memory: released here rather than never
    ServerReferenceReleased();
    return;
  }
  released->pointers = std::move(pointers);
  // Released here, on the right thread; not in the middle of reading a connection, though.
  if (m_apartment->IsCurrent() && !Link::ServingOnThisThread()) return;
  // Objects of a single-threaded apartment are released by its thread. When it has ended the
  // task is dropped, which releases them here: there is no other thread left to do it. (So does
  // a task that cannot be made.)
  try {
    m_apartment->Post(MakeTask([held = std::move(released)]() mutable { held.reset(); }));
  } catch (...) {
    platform::NoteCaught(__func__);
  }
}

}  // namespace platform::automation
