// The platform queue driven by Qt: messages and timers inside modal loops, GUI-thread calls.
#include "platform/ui/qt/message_pump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/os/last_error.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_box.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "platform/ui/tests/peer_process.h"
#include "platform/ui/tests/peer_protocol.h"
#include "platform/ui/tests/test_window.h"
#include "platform/ui/timer.h"

namespace {

using platform::ui::RunOnGuiThread;

// Drives the platform's message queue from Qt's own loops: a dialog's exec(), a local QEventLoop
// and the application's exec(). Window procedures, a worker thread and a peer process feed that
// queue, and the handlers record what arrived in locals captured by reference. Where a worker
// writes those locals, the test joins it before comparing them. A 30 s guard ends the loop when an
// expected message does not come, so the checks after it fail.
constexpr UINT kFromWorkerPost = WM_USER + 20;
constexpr UINT kFromWorkerSend = WM_USER + 21;

using MessagePump = QtTest;

TEST_F(MessagePump, ModalDialogDispatchesMessagesOfThreadsAndProcesses) {
  PeerProcess peer({"serve", "QemQtPeerClass"});
  ASSERT_TRUE(peer.WaitReady());

  QDialog dialog;
  dialog.setObjectName("Waiting");
  bool posted = false, sent = false, postedByPeer = false, sentByPeer = false;
  // Called after each arrival; the dialog closes on the fourth flag, whichever path comes last.
  auto check = [&] {
    if (posted && sent && postedByPeer && sentByPeer) dialog.accept();
  };
  TestWindow window(
      [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        // The senders are another thread and another process, yet the procedure must run on the
        // dialog's thread.
        EXPECT_EQ(QThread::currentThread(), dialog.thread());
        if (message == kFromWorkerPost && wParam == 1 && lParam == 2)
          posted = true;
        else if (message == kFromWorkerSend)
          sent = true;
        else if (message == peer::kAnswerBack && lParam == 99)
          postedByPeer = true;
        else if (message == peer::kAnswerBack && lParam == 5)
          sentByPeer = true;
        else
          return std::nullopt;
        check();
        return 10;
      });
  const HWND hwnd = window.Get();
  ASSERT_TRUE(hwnd);

  LRESULT sendResult = 0, callBackResult = 0;
  std::jthread worker;
  QTimer::singleShot(0, &dialog, [&] {
    ASSERT_TRUE(dialog.isVisible()) << "runs inside exec()";
    // Kept in the outer variable: a jthread local to this lambda would join at its end and block
    // the GUI thread, which the worker's SendMessageA needs for its answer.
    worker = std::jthread([&] {
      EXPECT_TRUE(PostMessageA(hwnd, kFromWorkerPost, 1, 2));
      sendResult = SendMessageA(hwnd, kFromWorkerSend, 0, 0);
      // The peer posts kAnswerBack(0, 99) to our window.
      EXPECT_TRUE(
          SendMessageA(peer.TopWindow(), peer::kPostBack, reinterpret_cast<WPARAM>(hwnd), 99));
    });
    // The GUI thread waits in SendMessageA while the peer sends kAnswerBack(0, 5) back to it.
    callBackResult =
        SendMessageA(peer.TopWindow(), peer::kCallBack, reinterpret_cast<WPARAM>(hwnd), 5);
  });
  QTimer::singleShot(30000, &dialog, &QDialog::reject);  // a fault fails instead of hanging
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  // Move assignment joins the old thread, so sendResult is written before it is read.
  worker = {};
  EXPECT_TRUE(posted && sent && postedByPeer && sentByPeer);
  EXPECT_EQ(sendResult, 10);
  // The window returns 10 to the peer's nested send; 11 here is the peer's own result, not that
  // answer passed straight on.
  EXPECT_EQ(callBackResult, 11);
}

TEST_F(MessagePump, TimerFiresWhileMessageBoxOpenedByAWindowProcedureWaits) {
  // The box runs its modal loop inside DispatchMessageA of the pump; the timer must still come.
  constexpr UINT kAsk = WM_USER + 30;
  constexpr UINT_PTR kTimerId = 7;
  QEventLoop loop;
  int answer = 0;
  TestWindow window([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == kAsk) {
      // Set before the box opens, as MessageBoxA returns only once answered; the tick must be
      // dispatched by the box's loop.
      EXPECT_TRUE(SetTimer(hwnd, kTimerId, 10, nullptr));
      answer = MessageBoxA(hwnd, "Continue?", "Question", MB_YESNO | MB_DEFBUTTON1);
      loop.quit();
      return 0;
    }
    if (message == WM_TIMER && wParam == kTimerId) {
      KillTimer(hwnd, kTimerId);
      // MessageBoxA gives out no pointer to its box, so the handler finds it among the visible
      // top-level widgets.
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
          box->button(QMessageBox::No)->click();
      return 0;
    }
    return std::nullopt;
  });
  // Posted, not sent: a send from the window's own thread would run the procedure before the loop
  // starts, and a quit() made then would have no effect.
  ASSERT_TRUE(PostMessageA(window.Get(), kAsk, 0, 0));
  EXPECT_TRUE(RunUntilQuit(loop));
  EXPECT_EQ(answer, IDNO);
}

TEST_F(MessagePump, RunOnGuiThreadRunsWorkOnTheGuiThreadWhileTheCallerKeepsDispatching) {
  constexpr UINT kAskWorker = WM_USER + 40;
  std::unique_ptr<QLabel> label;
  QThread* labelThread = nullptr;
  DWORD ranOn = 0;
  LRESULT workerAnswer = 0;
  bool threwThrough = false;
  int boxAnswer = 0;
  BOOL ranWithError = FALSE;
  // Atomic because the GUI thread polls it while the worker still runs; the plain locals are read
  // after the join.
  std::atomic<bool> workerDone{false};
  QEventLoop loop;
  platform::ui::DialogScript::Activate(
      platform::ui::DialogScript({{"Worker question", {}, "IDNO"}}));
  testing::internal::CaptureStderr();
  std::jthread worker([&] {
    TestWindow workerWindow([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message == kAskWorker) return 77;
      return std::nullopt;
    });
    const HWND workerHwnd = workerWindow.Get();
    EXPECT_TRUE(RunOnGuiThread([&] {
      label = std::make_unique<QLabel>("made on the GUI thread");
      labelThread = label->thread();
      ranOn = GetCurrentThreadId();
      // The worker is inside RunOnGuiThread: it must still answer this.
      workerAnswer = SendMessageA(workerHwnd, kAskWorker, 0, 0);
    }));
    try {
      // The throw skips the assignment, so ranWithError stays FALSE while the catch on the worker
      // sets threwThrough.
      ranWithError = RunOnGuiThread([] { throw std::runtime_error("from the GUI thread"); });
    } catch (const std::runtime_error&) {
      threwThrough = true;
    }
    boxAnswer = MessageBoxA(nullptr, "Stop?", "Worker question", MB_YESNO);
    workerDone = true;
    // Queued, so quit() runs on the loop's thread, and only once that thread processes events.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  const bool quitByWorker = RunUntilQuit(loop);
  EXPECT_TRUE(quitByWorker);
  // Dispatch by hand after a fault, so the worker ends and the test fails instead of hanging.
  while (!quitByWorker && !workerDone) Pump();
  worker = {};
  const std::string log = testing::internal::GetCapturedStderr();

  ASSERT_TRUE(label);
  EXPECT_EQ(labelThread, QThread::currentThread());
  EXPECT_EQ(ranOn, GetCurrentThreadId());
  EXPECT_EQ(workerAnswer, 77);
  EXPECT_TRUE(threwThrough);
  EXPECT_FALSE(ranWithError);
  EXPECT_EQ(boxAnswer, IDNO);
  EXPECT_NE(log.find("dialog '' (\"Worker question\")"), std::string::npos)
      << "shown as a QMessageBox on the GUI thread: " << log;
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());

  bool ranHere = false;
  // No loop is running now, so work that was only queued would not have run by the next line.
  EXPECT_TRUE(RunOnGuiThread([&] { ranHere = true; }));
  EXPECT_TRUE(ranHere) << "on the GUI thread itself: at once";
}

TEST_F(MessagePump, QuitMessageEndsTheQtLoopWithItsCode) {
  QTimer guard;  // a fault fails instead of hanging
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  guard.start(30000);
  // Posted before exec() starts, so the quit must wait in the queue; 5 comes back through it,
  // while the guard would give -1.
  PostQuitMessage(5);
  EXPECT_EQ(QApplication::exec(), 5);
}

}  // namespace
