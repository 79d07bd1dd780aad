/*
 * Turns the card library's separate begin and end calls into BusyScope objects, kept on a stack
 * between the calls. Both callbacks are plain functions that ignore their context argument, so the
 * stack is shared by the whole process. It is touched only on the GUI thread, which also keeps it
 * free of locks.
 */
#include "tender/signer/gui_util/connector_busy.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <vector>

#include "tender/signer/gui_util/busy_scope.h"

namespace gui_util {

namespace {

std::vector<std::unique_ptr<BusyScope>>& openScopes() {
  static std::vector<std::unique_ptr<BusyScope>> scopes;
  return scopes;
}

// False as well when no application object exists, so the callbacks then do nothing.
bool onGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// The texts the card library passes (pkavr_exports.cpp), marked for the catalogue.
[[maybe_unused]] constexpr const char* kCardLibraryTexts[] = {QT_TRANSLATE_NOOP("tmrk", "Sign"),
                                                              QT_TRANSLATE_NOOP("tmrk", "Encrypt")};

void beginBusy(void*, const char* text) {
  if (!onGuiThread()) return;
  openScopes().push_back(std::make_unique<BusyScope>(QCoreApplication::translate("tmrk", text), Qt::WaitCursor));
}

void endBusy(void*) {
  // An end without an open scope is ignored, for instance one arriving after
  // removeConnectorBusyHook() has cleared the stack.
  if (!onGuiThread() || openScopes().empty()) return;
  openScopes().pop_back();
}

}  // namespace

pelmo::card::BusyHook connectorBusyHook() {
  pelmo::card::BusyHook hook;
  hook.begin = &beginBusy;
  hook.end = &endBusy;
  return hook;
}

void installConnectorBusyHook() { pelmo::card::setBusyHook(connectorBusyHook()); }

void removeConnectorBusyHook() {
  // The hook goes first, so no new scope is opened through it once the leftover ones are closed.
  pelmo::card::setBusyHook(pelmo::card::BusyHook{});
  if (onGuiThread()) openScopes().clear();
}

}  // namespace gui_util
