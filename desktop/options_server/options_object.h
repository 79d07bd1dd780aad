// CqemOptions: the options object Quillbox.OptionsO, IqemOptions on the process's option store.
//
// Its members are reached through IDispatch::Invoke by the DISPIDs of
// core/config/options_interface.h; QueryInterface answers IqemOptions with this IDispatch.
// Every method answers S_OK and its outcome through the last argument (a by-reference VT_I4).
// The first object made in the process loads the store when it is empty.
#pragma once

#include "platform/automation/dispatch_object.h"

class CqemOptions final : public platform::DispatchObject {
 public:
  CqemOptions();
  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;

 private:
  ~CqemOptions() override = default;
};
