// The operation record: the user command in progress, passed to every package operation.
#pragma once

// A record on the caller's stack whose first field names its command ("open", "save", ...).
// Package operations receive it and pass it on; they read nothing else of it.
struct ALock {
  const char* name;
};
