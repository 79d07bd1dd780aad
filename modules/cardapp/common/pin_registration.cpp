// One PIN job of the card interface, written from its description.
#include "modules/cardapp/common/pin_registration.h"

#include "core/base/result_codes.h"
#include "platform/contract/cardapp_ids.h"

LONG CqemRegisterPin(const CqemCardRegistrar& registrar, const CqemPinRegistration& pin) {
  CqemCardEntryJob job(registrar, kQemCardJobRegisterPin);
  if (!job.IsOpen()) return static_cast<LONG>(QEM_E_NOT_SUPPORTED);
  const auto text = [&job](DWORD id, const char* value) {
    if (value) static_cast<void>(job.Set(id, value));
  };
  const auto number = [&job](DWORD id, const std::optional<LONG>& value) {
    if (value) static_cast<void>(job.Set(id, *value));
  };
  number(QEMJOB_NP_PIN_FORMAT, pin.format);
  static_cast<void>(job.Set(QEMJOB_NP_PIN_LIST, pin.key));
  static_cast<void>(job.Set(kQemPinFunctionsItem, pin.functions));
  text(kQemPinPukItem, pin.puk);
  text(kQemPinPreparationItem, pin.preparation);
  text(kQemPinReferenceIdItem, pin.referenceId);
  text(QEMJOB_NP_PIN_REFERENCE, pin.reference);
  static_cast<void>(job.Set(QEMJOB_NP_PIN_DISPLAYNAME, pin.displayName));
  text(kQemPinVerifyHeaderItem, pin.verifyHeader);
  number(kQemPinMinLengthItem, pin.minLength);
  number(QEMJOB_NP_PIN_LENGTH, pin.length);
  number(kQemPinMaxLengthItem, pin.maxLength);
  number(QEMJOB_NP_PIN_PADDING, pin.padding);
  constexpr DWORD kUseLimits[] = {kQemPinUseLimit1Item, kQemPinUseLimit2Item, kQemPinUseLimit3Item};
  if (pin.useLimits) {
    for (int i = 0; i < 3; ++i) static_cast<void>(job.Set(kUseLimits[i], (*pin.useLimits)[i]));
  } else {
    for (int i = 0; i < pin.useLimitCount && i < 3; ++i)
      static_cast<void>(job.Set(kUseLimits[i], pin.useLimit));
  }
  return job.Commit();
}
