// CqemValidityLine: choosing and filling the validity line of one check moment.
#include "core/cms/validity_text.h"

#include "core/base/result_codes.h"
#include "core/base/language_texts.h"

namespace {

struct Line {
  DWORD number;
  const char* german;
};

constexpr Line kInvalid = {5275, "Das Zertifikat war für den Prüfzeitpunkt %1 ungültig."};
constexpr Line kTooOld = {5272, "Für den Zeitpunkt %1 waren die Sperrlisten zu alt."};
constexpr Line kIssuedBefore = {5273, "Die Sperrlisten wurden vor dem Zeitpunkt %1 herausgegeben."};
constexpr Line kValid = {5005, "Das Zertifikat war für den Zeitpunkt %1 gültig."};

}  // namespace

DWORD CqemValidityLine(DWORD statusWord, const CqemTime& moment, BOOL timeStampMoment,
                       CqemString& out) noexcept {
  out.Free();
  CqemString when;
  // The moment is formatted before a text is chosen, so a moment that cannot be formatted leaves
  // out empty rather than holding a line with "%1" still in it.
  if (moment.Format(when, "") != QEM_S_OK) return QEM_E_INVALID_PARAMETER;
  // The thresholds are tested from the top down, so each needs only a lower bound: 0x80000005
  // fails the first and stops at kTooOld. Bit 0x40000000 is read only below 0x80000000, and
  // 0x40000000 without timeStampMoment gives kValid.
  const Line& line = statusWord >= 0xC0000000u                            ? kInvalid
                     : statusWord >= 0x80000000u                          ? kTooOld
                     : timeStampMoment && (statusWord & 0x40000000u) != 0 ? kIssuedBefore
                                                                          : kValid;
  if (CqemGetLanguageTexts().FindText(line.number, out) != QEM_S_OK || out.IsEmpty())
    out.SetText(line.german);
  // Runs for both text sources, so a language module's text needs "%1" as well to show the moment.
  out.Replace("%1", when.GetText());
  return QEM_S_OK;
}
