// Window procedures in the handle table.
#include "platform/ui/window_procedure.h"

#include <memory>

#include "platform/os/fault.h"
#include "platform/os/handles.h"

namespace platform {
namespace {

class WindowProcedureObject final : public HandleObject {
 public:
  explicit WindowProcedureObject(WNDPROC procedure) : m_procedure(procedure) {}
  WNDPROC m_procedure;
};

}  // namespace

DWORD WindowProcedureToken(WNDPROC procedure) noexcept {
  if (!procedure) return 0;
  try {
    return HandleInsert(std::make_shared<WindowProcedureObject>(procedure));
  } catch (...) {
    NoteCaught(__func__);
    return 0;
  }
}

bool CallWindowProcedureToken(DWORD token, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT* result) noexcept {
  std::shared_ptr<WindowProcedureObject> object;
  try {
    object = HandleGet<WindowProcedureObject>(token);
  } catch (...) {
    NoteCaught(__func__);
    return false;
  }
  if (!object) return false;
  const LRESULT answer = object->m_procedure(hWnd, message, wParam, lParam);
  if (result) *result = answer;
  return true;
}

}  // namespace platform
