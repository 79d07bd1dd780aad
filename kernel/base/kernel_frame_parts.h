// CqemKernelFrameParts: the kernel's static objects above the base (the main window, the four
// host interfaces and their tokens), built by the frame into the base's one holder.
//
// The holder (kernel_statics.cpp) builds the log, the kernel object, these parts and the fixed
// modules in that order and destroys them in reverse, after Close: so a fixed module's finalize
// still reaches the host interfaces, while the base needs nothing of the frame to link. The
// frame hands in its builder when its library is loaded (kernel/frame/frame_parts.cpp), before
// the holder is first used; a program without the frame has no parts (no window handle, host
// interface tokens 0).
#pragma once

#include <memory>

#include "platform/os/types.h"

class CqemKernelFrameParts {
 public:
  CqemKernelFrameParts() = default;
  virtual ~CqemKernelFrameParts() = default;
  CqemKernelFrameParts(const CqemKernelFrameParts&) = delete;
  CqemKernelFrameParts& operator=(const CqemKernelFrameParts&) = delete;

  // The main window's handle (null before it is created).
  virtual HWND WindowHandle() const noexcept = 0;
  // The token of a host interface (data ids 0xF0010001 to 0xF0010004); 0 for other ids.
  virtual DWORD HostInterfaceToken(DWORD dataId) const noexcept = 0;
  // Called first when the holder is destroyed, before the fixed modules go: the main window
  // is destroyed here.
  virtual void Close() noexcept = 0;
};

using CqemKernelFramePartsBuilder = std::unique_ptr<CqemKernelFrameParts> (*)();

// The frame's builder, handed in once at load; a holder already built keeps what it has.
void CqemSetKernelFramePartsBuilder(CqemKernelFramePartsBuilder build) noexcept;
// The holder's parts (the holder is built on first use); null in a program without the frame.
CqemKernelFrameParts* CqemKernelParts();
