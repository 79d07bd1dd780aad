// Visibility of the platform layer's interface: libraries build with hidden symbols.
#pragma once

#define QEM_PLATFORM_API __attribute__((visibility("default")))
