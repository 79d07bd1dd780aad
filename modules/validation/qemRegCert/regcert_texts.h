// The registration's shown texts: the suite's language module beside the module (deuSEMk,
// engSEMk) in the language of the user's environment, German when the first of LC_ALL,
// LC_MESSAGES and LANG that is set begins with "de", else English; the German built in
// (deuSEMk's word for word) where the language module lacks a text.
#pragma once

#include <string>

#include "platform/os/types.h"

// The texts by number.
enum class CqemRegCertTextId : UINT {
  kTransportNotice = 10306,
  kWrongLength = 10307,
  kPrepareNotice = 10308,
  kExpiredAndExpiring = 10309,
  kExpired = 10310,
  kExpiring = 10311,
  kCheckValidity = 10312,
  kWarnAgain = 10313,
};

std::string CqemRegCertText(CqemRegCertTextId id);

// True when the environment's language is German (above).
bool CqemEnvironmentIsGerman() noexcept;
