// Posting, sending and retrieving messages: to this thread, other threads, other processes.
#include "platform/ui/message.h"

#include <cstring>

#include "platform/os/guard.h"
#include "platform/os/last_error.h"
#include "platform/os/time.h"
#include "platform/ui/internal/atom_table.h"
#include "platform/ui/internal/peer_link.h"
#include "platform/ui/internal/process_identity.h"
#include "platform/ui/internal/send.h"
#include "platform/ui/internal/session_registry.h"
#include "platform/ui/internal/window_table.h"

namespace platform::ui {
namespace {

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

// Pointer messages whose data this layer copies to another process.
bool Marshalled(UINT message) { return message == WM_COPYDATA || message == WM_SETTEXT; }

// Answers a sent message into the sending thread's queue.
class LocalReply final : public ReplySink {
 public:
  LocalReply(std::weak_ptr<ThreadQueue> queue, std::uint64_t id)
      : m_queue(std::move(queue)), m_id(id) {}
  void Deliver(LRESULT result, ReplyStatus status) noexcept override {
    if (auto queue = m_queue.lock()) queue->DeliverReply(m_id, result, status);
  }

 private:
  std::weak_ptr<ThreadQueue> m_queue;
  std::uint64_t m_id;
};

// A window handle resolved: a window of this process, or an entry of another process.
struct Target {
  std::shared_ptr<WindowObject> local;
  WindowEntry remote;
  std::shared_ptr<Connection> via;  // to remote's process, when the look-up met it
};

bool Resolve(HWND hwnd, Target& target) {
  const auto handle = HandleOf(hwnd);
  if (handle) {
    SessionRegistry* registry = SessionRegistry::Get();
    // The window this thread keeps talking to, in another process: no look among our own.
    if (registry) {
      if (auto entry = registry->LastDelivered(*handle, &target.via)) {
        target.remote = std::move(*entry);
        return true;
      }
    }
    target.local = ProcessState::Get().FindWindow(*handle);
    if (target.local) return true;
    if (registry) {
      auto entry = registry->FindToDeliver(*handle, &target.via);
      if (entry && entry->processId != CurrentProcessId()) {
        target.remote = std::move(*entry);
        return true;
      }
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

bool Finish(const std::optional<Reply>& reply, LRESULT& result) {
  if (!reply) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  switch (reply->status) {
    case ReplyStatus::Ok:
      result = reply->result;
      return true;
    case ReplyStatus::Hung:
      SetLastError(ERROR_TIMEOUT);
      return false;
    case ReplyStatus::NotSupported:
      SetLastError(ERROR_NOT_SUPPORTED);
      return false;
    default:
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
  }
}

// Copies the data of WM_COPYDATA / WM_SETTEXT, so it outlives the sender's wait.
bool CopyData(UINT message, LPARAM lParam, std::vector<BYTE>& payload, ULONG_PTR& dataTag) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data || (data->cbData && !data->lpData)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    dataTag = data->dwData;
    const auto* bytes = static_cast<const BYTE*>(data->lpData);
    payload.assign(bytes, bytes + data->cbData);
  } else if (message == WM_SETTEXT && lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    payload.assign(text, text + std::strlen(text) + 1);  // empty payload: a null text
  }
  return true;
}

// Points a sent message's lParam at its own copy of the data; a peer's lParam is never used.
void PointAtCopy(SentMessage& sent, std::vector<BYTE> payload, ULONG_PTR dataTag) {
  sent.payload = std::move(payload);
  if (sent.message == WM_COPYDATA) {
    sent.copyData.dwData = dataTag;
    sent.copyData.cbData = static_cast<DWORD>(sent.payload.size());
    sent.copyData.lpData = sent.payload.empty() ? nullptr : sent.payload.data();
    sent.lParam = reinterpret_cast<LPARAM>(&sent.copyData);
  } else if (sent.message == WM_SETTEXT) {
    if (!sent.payload.empty() && sent.payload.back() != 0) sent.payload.push_back(0);
    sent.lParam = sent.payload.empty() ? 0 : reinterpret_cast<LPARAM>(sent.payload.data());
  }
}

bool PostToTarget(const Target& target, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (target.local) {
    auto queue = target.local->queue.lock();
    if (!queue) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    return queue->Post(MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}});
  }
  PeerMessage out;
  out.kind = FrameKind::Post;
  out.target = target.remote.handle;
  out.message = message;
  out.wParam = wParam;
  out.lParam = lParam;
  return SendToPeer(target.remote.processId, out, target.via);
}

bool NotifyWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Target target;
  if (!Resolve(hwnd, target)) return false;
  if (target.local && target.local->threadId == CurrentThreadId()) {
    bool valid = false;
    CallOwnWindow(hwnd, message, wParam, lParam, valid);
    if (!valid) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return valid;
  }
  if (CarriesPointer(message)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return false;
  }
  if (target.local) {
    auto queue = target.local->queue.lock();
    auto sent = std::make_unique<SentMessage>(hwnd, message, wParam, lParam);
    if (!queue || !queue->PushSent(sent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    return true;
  }
  PeerMessage out;
  out.kind = FrameKind::Notify;
  out.target = target.remote.handle;
  out.message = message;
  out.wParam = wParam;
  out.lParam = lParam;
  return SendToPeer(target.remote.processId, out, target.via);
}

// hWnd of GetMessageA / PeekMessageA: null, thread messages only, or a window of this thread.
bool FilterWindowValid(HWND hwnd) {
  if (hwnd == nullptr || hwnd == kThreadMessagesOnly) return true;
  const auto handle = HandleOf(hwnd);
  auto window = handle ? ProcessState::Get().FindWindow(*handle) : nullptr;
  if (window && window->threadId == CurrentThreadId()) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

}  // namespace

bool SendToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                  std::optional<Clock::time_point> deadline, LRESULT& result) {
  Target target;
  if (!Resolve(hwnd, target)) return false;
  const bool processSent = (flags & SMTO_BLOCK) == 0;
  if (target.local) {
    if (target.local->threadId == CurrentThreadId()) {
      bool valid = false;
      result = CallOwnWindow(hwnd, message, wParam, lParam, valid);
      if (!valid) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return valid;
    }
    auto queue = target.local->queue.lock();
    if (!queue) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if ((flags & SMTO_ABORTIFHUNG) && queue->LooksHung()) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    auto sent = std::make_unique<SentMessage>(hwnd, message, wParam, lParam);
    if (Marshalled(message)) {
      std::vector<BYTE> payload;
      ULONG_PTR dataTag = 0;
      if (!CopyData(message, lParam, payload, dataTag)) return false;
      PointAtCopy(*sent, std::move(payload), dataTag);
    }
    auto self = CurrentQueue();
    const auto id = self->ExpectReply();
    sent->reply = std::make_unique<LocalReply>(self, id);
    if (!queue->PushSent(sent)) sent.reset();  // answers InvalidWindow at once
    return Finish(self->AwaitReply(id, deadline, processSent), result);
  }
  if (CarriesPointer(message) && !Marshalled(message)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  PeerMessage out;
  out.kind = FrameKind::Send;
  out.target = target.remote.handle;
  out.message = message;
  out.wParam = wParam;
  out.lParam = lParam;
  out.sendFlags = flags;
  if (Marshalled(message)) {
    if (!CopyData(message, lParam, out.payload, out.dataTag)) return false;
    out.lParam = 0;
  }
  auto self = CurrentQueue();
  const auto id = self->ExpectReply();
  if (!SendRequestToPeer(target.remote.processId, out, self, id, target.via)) {
    const DWORD error = GetLastError();
    self->ForgetReply(id);
    SetLastError(error);
    return false;
  }
  auto reply = self->AwaitReply(id, deadline, processSent);
  if (!reply)
    ForgetRequest(id);
  else if (reply->status == ReplyStatus::Ok)
    CatchUpWithPeer(target.remote.processId);
  return Finish(reply, result);
}

std::vector<WindowEntry> TopLevelWindows() {
  std::vector<WindowEntry> result;
  if (SessionRegistry* registry = SessionRegistry::Get())
    for (auto& entry : registry->Snapshot())
      if (entry.TopLevel()) result.push_back(std::move(entry));
  return result;
}

void ProcessSentMessage(SentMessage& message) {
  bool valid = false;
  const LRESULT result =
      CallOwnWindow(message.hwnd, message.message, message.wParam, message.lParam, valid);
  message.Answer(result, valid ? ReplyStatus::Ok : ReplyStatus::InvalidWindow);
}

bool DeliverFromPeer(PeerMessage message, std::unique_ptr<ReplySink> reply) {
  ProcessState& state = ProcessState::Get();
  const HWND hwnd = ToHwnd(message.target);
  if (message.kind == FrameKind::PostThread || message.kind == FrameKind::Post) {
    if (CarriesPointer(message.message)) return true;  // a peer cannot post pointers
    std::shared_ptr<ThreadQueue> queue;
    if (message.kind == FrameKind::PostThread) {
      queue = state.FindQueue(message.target);
    } else if (auto window = state.FindWindow(message.target)) {
      queue = window->queue.lock();
    }
    // The sender was told the post went out: a full queue holds the sender back rather than
    // drop it. A window or thread that has gone takes nothing, as it would from this process.
    if (queue && !queue->PostFromPeer(MSG{message.kind == FrameKind::Post ? hwnd : nullptr,
                                          message.message,
                                          message.wParam,
                                          message.lParam,
                                          GetTickCount(),
                                          {0, 0}}))
      return GetLastError() != ERROR_NOT_ENOUGH_QUOTA;
    return true;
  }
  auto window = state.FindWindow(message.target);
  auto queue = window ? window->queue.lock() : nullptr;
  if (!queue) {
    if (reply) reply->Deliver(0, ReplyStatus::InvalidWindow);
    return true;
  }
  const bool pointer = CarriesPointer(message.message);
  if (pointer && (!Marshalled(message.message) || message.kind != FrameKind::Send)) {
    if (reply) reply->Deliver(0, ReplyStatus::NotSupported);
    return true;
  }
  if ((message.sendFlags & SMTO_ABORTIFHUNG) && queue->LooksHung()) {
    if (reply) reply->Deliver(0, ReplyStatus::Hung);
    return true;
  }
  auto sent = std::make_unique<SentMessage>(hwnd, message.message, message.wParam, message.lParam);
  sent->reply = std::move(reply);
  if (pointer) PointAtCopy(*sent, std::move(message.payload), message.dataTag);
  queue->PushSent(sent);  // a thread that has gone answers InvalidWindow through the destructor
  return true;
}

}  // namespace platform::ui

using namespace platform::ui;
using platform::Guarded;

BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) noexcept {
  return Guarded<BOOL>(-1, [&]() -> BOOL {
    if (!lpMsg) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    if (!FilterWindowValid(hWnd)) return -1;
    CurrentQueue()->Take(*lpMsg, MessageFilter{hWnd, wMsgFilterMin, wMsgFilterMax}, true, true);
    return lpMsg->message == WM_QUIT ? 0 : 1;
  });
}

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                  UINT wRemoveMsg) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!lpMsg) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!FilterWindowValid(hWnd)) return FALSE;
    return CurrentQueue()->Take(*lpMsg, MessageFilter{hWnd, wMsgFilterMin, wMsgFilterMax},
                                (wRemoveMsg & PM_REMOVE) != 0, false)
               ? TRUE
               : FALSE;
  });
}

BOOL TranslateMessage(const MSG*) noexcept { return FALSE; }

LRESULT DispatchMessageA(const MSG* lpMsg) noexcept {
  return Guarded<LRESULT>(0, [&]() -> LRESULT {
    if (!lpMsg) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (lpMsg->message == WM_TIMER && lpMsg->lParam != 0) {
      const auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
      if (CurrentQueue()->IsTimerProc(lpMsg->hwnd, lpMsg->wParam, proc)) {
        try {
          proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
        } catch (...) {
          platform::NoteCaught("DispatchMessageA");
        }
      }
      return 0;
    }
    if (!lpMsg->hwnd) return 0;
    bool valid = false;
    const LRESULT result =
        CallOwnWindow(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam, valid);
    if (!valid) {
      const auto handle = HandleOf(lpMsg->hwnd);
      SetLastError(handle && ProcessState::Get().FindWindow(*handle) ? ERROR_WINDOW_OF_OTHER_THREAD
                                                                     : ERROR_INVALID_WINDOW_HANDLE);
    }
    return result;
  });
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (CarriesPointer(Msg)) {
      SetLastError(ERROR_MESSAGE_SYNC_ONLY);
      return FALSE;
    }
    if (hWnd == nullptr)
      return CurrentQueue()->Post(MSG{nullptr, Msg, wParam, lParam, GetTickCount(), {0, 0}});
    if (hWnd == HWND_BROADCAST) {
      for (const auto& entry : TopLevelWindows()) {
        Target target;
        if (Resolve(ToHwnd(entry.handle), target))
          PostToTarget(target, ToHwnd(entry.handle), Msg, wParam, lParam);
      }
      return TRUE;
    }
    Target target;
    if (!Resolve(hWnd, target)) return FALSE;
    return PostToTarget(target, hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
  });
}

BOOL PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (CarriesPointer(Msg)) {
      SetLastError(ERROR_MESSAGE_SYNC_ONLY);
      return FALSE;
    }
    if (auto queue = ProcessState::Get().FindQueue(idThread))
      return queue->Post(MSG{nullptr, Msg, wParam, lParam, GetTickCount(), {0, 0}});
    const DWORD pid = ProcessOfThread(idThread);
    PeerMessage out;
    out.kind = FrameKind::PostThread;
    out.target = idThread;
    out.message = Msg;
    out.wParam = wParam;
    out.lParam = lParam;
    if (pid == 0 || pid == CurrentProcessId() || !SendToPeer(pid, out)) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    return TRUE;
  });
}

void PostQuitMessage(int nExitCode) noexcept {
  Guarded<int>(0, [&] {
    CurrentQueue()->PostQuit(nExitCode);
    return 0;
  });
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) noexcept {
  return Guarded<LRESULT>(0, [&]() -> LRESULT {
    LRESULT result = 0;
    if (hWnd == HWND_BROADCAST) {
      for (const auto& entry : TopLevelWindows())
        SendToWindow(ToHwnd(entry.handle), Msg, wParam, lParam, SMTO_NORMAL, std::nullopt, result);
      return 0;
    }
    return SendToWindow(hWnd, Msg, wParam, lParam, SMTO_NORMAL, std::nullopt, result) ? result : 0;
  });
}

LRESULT SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                            UINT uTimeout, PDWORD_PTR lpdwResult) noexcept {
  return Guarded<LRESULT>(0, [&]() -> LRESULT {
    const auto limit = std::chrono::milliseconds(uTimeout);
    LRESULT result = 0;
    if (hWnd == HWND_BROADCAST) {
      for (const auto& entry : TopLevelWindows())
        SendToWindow(ToHwnd(entry.handle), Msg, wParam, lParam, fuFlags, Clock::now() + limit,
                     result);
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    if (!SendToWindow(hWnd, Msg, wParam, lParam, fuFlags, Clock::now() + limit, result)) return 0;
    if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(result);
    return TRUE;
  });
}

BOOL SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (hWnd == HWND_BROADCAST) {
      if (CarriesPointer(Msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
      }
      for (const auto& entry : TopLevelWindows())
        NotifyWindow(ToHwnd(entry.handle), Msg, wParam, lParam);
      return TRUE;
    }
    return NotifyWindow(hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
  });
}

UINT RegisterWindowMessageA(LPCSTR lpString) noexcept {
  return Guarded<UINT>(0, [&]() -> UINT {
    if (!lpString) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return AtomAdd(lpString);
  });
}
