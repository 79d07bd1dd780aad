// What the tests and the peer process (ui_peer) agree on: message numbers, title, exit code.
#pragma once

#include "platform/ui/ui_types.h"

namespace peer {

inline constexpr UINT kAdd = WM_USER + 2;       // returns wParam + lParam
inline constexpr UINT kCallBack = WM_USER + 3;  // sends kAnswerBack(0, lParam) to window wParam
                                                // and returns that result + 1
inline constexpr UINT kAnswerBack = WM_USER + 50;
inline constexpr UINT kHang = WM_USER + 4;      // sleeps wParam ms in the window procedure
inline constexpr UINT kPostBack = WM_USER + 5;  // posts kAnswerBack(0, lParam) to window wParam
inline constexpr UINT kNameNative = WM_USER + 6;  // names native window wParam for the window
                                                // and returns the PostMessageA result
inline constexpr UINT kPosted = WM_USER + 20;   // what "ui_peer post" posts: (sender, sequence)
inline constexpr int kExitCode = 7;             // the peer's loop ends with this after WM_CLOSE
inline constexpr const char* kTitle = "peer window";

}  // namespace peer
