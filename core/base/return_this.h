// ReturnThis: hands back the object it is given, for code that chains on a fresh object.
#pragma once

template <class T>
constexpr T* ReturnThis(T* object) noexcept {
  return object;
}
