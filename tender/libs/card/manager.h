// Manager: the base of the process manager's named managers.
#pragma once

#include "tender/libs/util/ref_counted.h"

namespace pelmo::card {

class Manager : public RefCounted {
 public:
  virtual const char* name() const = 0;
};

}  // namespace pelmo::card
