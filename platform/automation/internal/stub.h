// Stub: an object of this process that a peer holds, with the interfaces it has asked for.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/automation/com_ptr.h"

namespace platform::automation {

class ApartmentContext;

class Stub final {
 public:
  // identity is the object's IUnknown; the stub counts as one reference on the local server.
  Stub(ULONGLONG id, std::shared_ptr<ApartmentContext> apartment, ComPtr<IUnknown> identity);
  // Releases what Disconnect has not released yet, in the object's apartment.
  ~Stub();
  Stub(const Stub&) = delete;
  Stub& operator=(const Stub&) = delete;

  ULONGLONG Id() const { return m_id; }
  const std::shared_ptr<ApartmentContext>& Apartment() const { return m_apartment; }
  // The identity pointer, as the key of the exporting connection's table.
  IUnknown* Key() const { return m_key; }

  // The object as iid, from the ones asked for before or by QueryInterface now. The pointer is
  // of type iid (use static_cast through void* for interfaces derived from IDispatch).
  // RPC_E_DISCONNECTED once the stub is disconnected, else QueryInterface's answer.
  HRESULT Interface(const IID& iid, ComPtr<IUnknown>& out);
  // Records a pointer of type iid that the object was handed out as.
  void Remember(const IID& iid, IUnknown* pointer);

  // Releases the object; on the apartment's thread at once, else in a task posted there.
  void Disconnect();

  ULONG remoteRefs = 0;  // references the peer holds; guarded by the connection's lock

 private:
  using Pointers = std::vector<std::pair<IID, ComPtr<IUnknown>>>;
  const ULONGLONG m_id;
  const std::shared_ptr<ApartmentContext> m_apartment;
  IUnknown* const m_key;
  std::mutex m_mutex;
  Pointers m_pointers;  // the identity first
  bool m_released = false;
};

}  // namespace platform::automation
