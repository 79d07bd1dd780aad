// The bridge's busy hook: a busy display with the wait cursor between begin and end, nothing
// from another thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QStatusBar>

#include <thread>

#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/gui_util/connector_busy.h"
#include "tender/signer/gui_util/tests/gui_test_app.h"

namespace {

// Calls the hook's begin and end directly and reads their effect from the busy depth, the status
// bar and the override cursor. The first half pairs them by hand and adds a begin from a worker
// thread and a surplus end; the second leaves a begin open for the hook's removal to clear.
TEST(ConnectorBusy, HookOpensAndEndsABusyDisplay) {
  GuiTestApp();
  QMainWindow window;
  gui_util::setStatusBar(window.statusBar());
  const pelmo::card::BusyHook hook = gui_util::connectorBusyHook();
  hook.begin(hook.context, "Sign");
  EXPECT_EQ(gui_util::BusyScope::depth(), 1);
  EXPECT_EQ(window.statusBar()->currentMessage(), "Sign");
  // Stops the test on a null cursor, which the next line would dereference.
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  std::thread worker([&] { hook.begin(hook.context, "Encrypt"); });
  // Joined before the depth is read, so the worker's begin has surely run and a depth of 1 means
  // it was ignored.
  worker.join();
  EXPECT_EQ(gui_util::BusyScope::depth(), 1) << "a worker thread shows nothing";
  hook.end(hook.context);
  EXPECT_EQ(gui_util::BusyScope::depth(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  hook.end(hook.context);  // an extra end does nothing
  EXPECT_EQ(gui_util::BusyScope::depth(), 0);

  gui_util::installConnectorBusyHook();
  hook.begin(hook.context, "Encrypt");
  gui_util::removeConnectorBusyHook();
  EXPECT_EQ(gui_util::BusyScope::depth(), 0) << "removing the hook ends what it left open";
  // The bar belongs to the local window, so it is unregistered before that window is destroyed.
  gui_util::setStatusBar(nullptr);
}

}  // namespace
