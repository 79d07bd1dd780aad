// The registered window.
#include "tender/signer/model/window_services.h"

namespace tenmark {

namespace {
// Null until a window registers. Both functions below go through this one slot, which does not own
// the window.
WindowServices*& servicesSlot() {
  static WindowServices* services = nullptr;
  return services;
}
}  // namespace

WindowServices* windowServices() { return servicesSlot(); }

void setWindowServices(WindowServices* services) { servicesSlot() = services; }

}  // namespace tenmark
