// The progress receiver a caller hands to a long library run, and the visitor of a walk.
#pragma once

#include <string_view>

namespace platform::gaeb {

class GaebElement;

// Called on the caller's thread while a read, write, check or conversion runs. The run first
// sets the range, then the label, then rising values within the range.
class GaebProgress {
 public:
  virtual ~GaebProgress() = default;
  // The receiver answers the range it will show (it may keep its own, e.g. 100).
  virtual int SetRange(int minimum, int maximum) = 0;
  virtual void SetProgress(int value) = 0;
  // True stops the run; it then fails with a message.
  virtual bool Cancelled() = 0;
  virtual void SetLabel(std::u16string_view label) = 0;
};

// A walk over a document in document order (an element before its children).
class GaebVisitor {
 public:
  virtual ~GaebVisitor() = default;
  // False ends the walk.
  virtual bool Visit(GaebElement& element) = 0;
};

}  // namespace platform::gaeb
