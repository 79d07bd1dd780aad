// A test options object: the options object's methods over a store loaded from the registry.
//
// Registered with CoRegisterClassObject (and the ProgID keys) for the life of a
// RegisteredOptionsServer, so the options client reaches it through CoCreateInstance and
// IDispatch::Invoke as it reaches the real one. Like an apartment-threaded object reached
// without a proxy, each object answers RPC_E_WRONG_THREAD on any thread but the one that
// made it. All objects of one registration share one store, loaded when the first is made.
#pragma once

#include <memory>
#include <optional>

#include "platform/os/types.h"
#include "platform/os/win_errors.h"

namespace options_test {

struct ServerSettings {
  // The kServerClasses entry served.
  int serverClass = 0;
  // The caller's administrator flag; unset: whether the machine key opens for full access.
  std::optional<bool> administrator;
  // How option -1 is answered.
  enum class AdministratorAnswer {
    Flag,
    Text,
    Refused
  } administratorAnswer = AdministratorAnswer::Flag;
  // An option whose GetOption calls fail (E_FAIL).
  std::optional<DWORD> failingId;
};

// Settings differing from the defaults in one field.
ServerSettings ServingClass(int serverClass);
ServerSettings WithAdministrator(bool administrator);
ServerSettings Answering(ServerSettings::AdministratorAnswer answer);
ServerSettings FailingOn(DWORD id);

class RegisteredOptionsServer final {
 public:
  explicit RegisteredOptionsServer(const ServerSettings& settings = {});
  ~RegisteredOptionsServer();
  RegisteredOptionsServer(const RegisteredOptionsServer&) = delete;
  RegisteredOptionsServer& operator=(const RegisteredOptionsServer&) = delete;

  // CoRegisterClassObject's result.
  HRESULT Registration() const noexcept { return m_registration; }
  // Objects made so far and alive now.
  int ObjectsMade() const noexcept;
  int ObjectsAlive() const noexcept;

  struct Shared;

 private:
  std::shared_ptr<Shared> m_shared;
  HRESULT m_registration = E_FAIL;
  DWORD m_cookie = 0;
};

}  // namespace options_test
