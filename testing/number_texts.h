// Language texts for the tests that read "T" and their number, so a row shows which text it took.
#pragma once

#include <string>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/base/language_texts.h"

namespace qem::testing {

class NumberTexts final : public CqemLanguageTexts {
 public:
  DWORD FindText(DWORD number, CqemString& out) const noexcept override {
    out.SetText(("T" + std::to_string(number)).c_str());
    return QEM_S_OK;
  }
  DWORD GetLanguageCode(CqemString&) const noexcept override { return 0; }
};

}  // namespace qem::testing
