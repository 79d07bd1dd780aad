// The credential function of the downloads and the holder through which a socket asks it.
#pragma once

#include <atomic>

#include "platform/os/types.h"

// Fills user name and password (buffers of kCredentialBufferSize bytes; at most 127 characters
// and a NUL each) and returns 0 to use them, anything else to give up. flags: 1 proxy
// credentials, 2 server credentials, 16 repeated after a refusal. data comes back unchanged.
using CqemCredentialFunction = int (*)(char* user, char* password, DWORD flags, int data);

inline constexpr DWORD kCredentialProxy = 1;
inline constexpr DWORD kCredentialServer = 2;
inline constexpr DWORD kCredentialRepeat = 16;
inline constexpr int kCredentialBufferSize = 128;
// How often one exchange asks for credentials before it takes the refusal as final.
inline constexpr int kMaxCredentialRequests = 3;

class CqemAuthCallbackHolder {
 public:
  CqemAuthCallbackHolder() = default;
  virtual ~CqemAuthCallbackHolder() = default;
  CqemAuthCallbackHolder(const CqemAuthCallbackHolder&) = delete;
  CqemAuthCallbackHolder& operator=(const CqemAuthCallbackHolder&) = delete;

  bool HasFunction() const noexcept { return m_pfnCredentials != nullptr; }
  bool IsBusy() const noexcept { return !m_bNotBusy.load(); }
  // Stores function and data; false while the function is running.
  bool Set(CqemCredentialFunction function, int data) noexcept {
    if (IsBusy()) return false;
    m_pfnCredentials = function;
    m_nData = data;
    return true;
  }

  // Asks the function; the texts come back NUL-terminated within their buffers. A call while
  // another runs (a re-entrant request) is refused: busy is set and nothing is called.
  int Ask(char (&user)[kCredentialBufferSize], char (&password)[kCredentialBufferSize], DWORD flags,
          bool& busy) {
    busy = false;
    bool expected = true;
    if (!m_bNotBusy.compare_exchange_strong(expected, false)) {
      busy = true;
      return -1;
    }
    struct Release {
      std::atomic<bool>& flag;
      ~Release() { flag.store(true); }
    } release{m_bNotBusy};
    user[0] = password[0] = 0;
    const int answer = m_pfnCredentials(user, password, flags, m_nData);
    user[kCredentialBufferSize - 1] = password[kCredentialBufferSize - 1] = 0;
    return answer;
  }

 private:
  std::atomic<bool> m_bNotBusy{true};
  CqemCredentialFunction m_pfnCredentials = nullptr;
  int m_nData = 0;
};
