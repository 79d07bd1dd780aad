// The calling thread's apartment, for the class registry.
#pragma once

#include <thread>

namespace platform::automation {

struct Apartment {
  enum class Kind { None, SingleThreaded, MultiThreaded } kind = Kind::None;
  std::thread::id owner;  // the single-threaded apartment's thread

  bool operator==(const Apartment& other) const {
    return kind == other.kind && (kind != Kind::SingleThreaded || owner == other.owner);
  }
};

// The thread's own apartment, else the multithreaded one when it exists, else Kind::None.
Apartment CurrentApartment() noexcept;

// Called when an apartment ends (class_objects.cpp).
void RevokeApartmentClassObjects(const Apartment& apartment) noexcept;

}  // namespace platform::automation
