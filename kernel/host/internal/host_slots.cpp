// The shared "not supported" slots of the host interface objects.
#include "kernel/host/internal/host_slots.h"

#include "core/base/result_codes.h"

namespace qem::kernel {

DWORD HostInitializeNotSupported(tagSqemModuleInfo*) { return QEM_E_NOT_SUPPORTED; }
DWORD HostFinalizeNotSupported() { return QEM_E_NOT_SUPPORTED; }

}  // namespace qem::kernel
