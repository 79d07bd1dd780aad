// The operation record: the user command in progress, passed to every package operation.
#pragma once

namespace tenmark {
class WindowServices;
}

// A record on the caller's stack whose first field names its command ("open", "save", ...).
// Package operations receive it and pass it on; the window whose command it is (null when none,
// as in a program without one) is handed down with it, so code below the window reaches the
// window it works for without a process-wide pointer.
struct ALock {
  const char* name;
  tenmark::WindowServices* window = nullptr;
};
