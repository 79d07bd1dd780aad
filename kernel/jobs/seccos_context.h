// The banking context: the keys of one SECCOS card, opened by job 0x4500 and read by the
// banking jobs until 0x4600 or the next 0x4500. One per kernel process, used by jobs on the
// dispatcher's thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemWrapIqemJob;

struct CqemSeccosKey {
  std::string container;  // the key's own container, else "ATR text;card name;select path"
  std::string certificate;  // DER
};

struct CqemSeccosContext {
  CqemSeccosKey signature;
  std::vector<CqemSeccosKey> authentication;
  CqemSeccosKey current;  // the authentication pair in use
  std::string reader, cardType, cardName;
  bool open = false;

  // The pair list is not empty and the signature key and the current pair are set.
  bool Complete() const noexcept;
  void Empty();
};

CqemSeccosContext& CqemKernelSeccosContext();

// Complete, and a card entry in a present reader has the context's reader name and card name:
// 0x21000001, else 0xE100FFFE.
DWORD CqemSeccosContextUsable();

// The choice among several cards' authentication certificates is the UI hooks'
// chooseSeccosCertificate (kernel/base/ui_hooks.h); without one it counts as cancelled.
