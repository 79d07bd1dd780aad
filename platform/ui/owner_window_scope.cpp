// The thread's innermost owner window.
#include "platform/ui/owner_window_scope.h"

namespace platform::ui {
namespace {

thread_local HWND t_owner = nullptr;

}  // namespace

OwnerWindowScope::OwnerWindowScope(HWND owner) noexcept : m_previous(t_owner) { t_owner = owner; }

OwnerWindowScope::~OwnerWindowScope() { t_owner = m_previous; }

HWND OwnerWindowScope::Current() noexcept { return t_owner; }

}  // namespace platform::ui
