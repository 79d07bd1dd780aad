// Internal to platform/os: inheritable handles, whose values are their descriptor numbers.
//
// A child started with bInheritHandles gets every inheritable handle's descriptor at the same
// number, and the parent passes handle values (on the command line, say) that therefore name the
// same descriptors in the child. The child's environment lists them (QEM_INHERITED_HANDLES), and
// the first call that meets such a value there adopts the descriptor as a handle of that value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/handles.h"

namespace platform::internal {

// The environment variable that lists a child's inherited descriptors.
constexpr const char* kInheritedHandlesVariable = "QEM_INHERITED_HANDLES";

// Inserts the object under exactly that token; false when the token is taken.
bool HandleInsertAt(DWORD token, std::shared_ptr<HandleObject> object);

// A descriptor (close-on-exec) whose number can serve as a handle value: never 0 to 2, never a
// value that HandleInsert hands out (those are multiples of 4 from 0x1000). Takes over fd: it is
// closed when the descriptor has to move. -1 with errno on failure.
int InheritableDescriptor(int fd);

// Inserts an object whose descriptor came from InheritableDescriptor under its descriptor number
// and records it as inheritable. Answers the token, or 0 when that token is taken.
DWORD InsertInheritable(std::shared_ptr<DescriptorObject> object);

// The inheritable handles open now; holding the result keeps their descriptors open for a spawn.
std::vector<std::shared_ptr<DescriptorObject>> InheritableObjects();

// The child's entry "QEM_INHERITED_HANDLES=<parent pid>:<fd>,<fd>..." for these descriptors.
std::string InheritedHandlesEntry(const std::vector<int>& fds);

// In a child: the descriptor behind a handle value the parent handed down, once (the caller
// makes the handle); -1 when the value is no inherited descriptor or was adopted already.
int TakeInheritedDescriptor(DWORD token);

}  // namespace platform::internal
