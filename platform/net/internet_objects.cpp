// Session, connection and request objects: closed flags, inherited options, wake-ups.
#include "platform/net/internal/internet_objects.h"
#include "platform/os/fault.h"

namespace platform::net {

bool InternetObject::IsClosed() const noexcept {
  for (const InternetObject* object = this; object; object = object->m_parent.get())
    if (object->m_closed.load()) return true;
  return false;
}

void InternetObject::Close() noexcept {
  m_closed.store(true);
  GetSession().WakeRequests();
}

void InternetObject::SetOptions(const std::function<void(HandleOptions&)>& change) {
  std::lock_guard lock(m_optionsLock);
  change(m_options);
}

HandleOptions InternetObject::Effective() const {
  HandleOptions result;
  auto take = [](auto& into, const auto& from) {
    if (!into && from) into = from;
  };
  for (const InternetObject* object = this; object; object = object->m_parent.get()) {
    std::lock_guard lock(object->m_optionsLock);
    const HandleOptions& o = object->m_options;
    take(result.connectTimeout, o.connectTimeout);
    take(result.sendTimeout, o.sendTimeout);
    take(result.receiveTimeout, o.receiveTimeout);
    take(result.user, o.user);
    take(result.password, o.password);
    take(result.proxyUser, o.proxyUser);
    take(result.proxyPassword, o.proxyPassword);
  }
  return result;
}

ProxyConfig Session::GetProxy() const {
  std::lock_guard lock(m_lock);
  return m_proxy;
}

void Session::SetProxy(ProxyConfig proxy) {
  std::lock_guard lock(m_lock);
  m_proxy = std::move(proxy);
}

void Session::AddRequest(const std::shared_ptr<Request>& request) {
  std::lock_guard lock(m_lock);
  std::erase_if(m_requests, [](const std::weak_ptr<Request>& r) { return r.expired(); });
  m_requests.push_back(request);
}

void Session::WakeRequests() noexcept {
  try {
    std::vector<std::shared_ptr<Request>> live;
    {
      std::lock_guard lock(m_lock);
      for (const auto& weak : m_requests)
        if (auto request = weak.lock()) live.push_back(std::move(request));
    }
    // Outside the lock: the last reference may go here, and a request's destructor locks nothing.
    for (const auto& request : live) request->Wake();
  } catch (...) {
    platform::NoteCaught(__func__);
    // Out of memory: the waiting calls still see the closed flag within one poll slice.
  }
}

}  // namespace platform::net
