// What the recipient dialog hands the encryption-certificate component (qemEncrCerts): a
// handle-table token of its candidate list, valid for the one SetData call.
#pragma once

#include "platform/os/handles.h"
#include "platform/os/types.h"

class CqemCertList;

// SetData(job, "", VT_I4 token, flags): the component fills the list behind the token and
// answers a positive value.
inline constexpr DWORD kQemRecipientComponentJob = 0xF0020005u;
inline constexpr DWORD kQemRecipientComponentFlags = 0x48000000u;

// The object behind the token; the list is null once the call has returned.
class CqemRecipientListHandle final : public platform::HandleObject {
 public:
  CqemCertList* list = nullptr;
};
