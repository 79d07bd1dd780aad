// Visibility of the kernel library's exports: the seven job entries, nothing else.
#pragma once

#define QEM_KERNEL_API __attribute__((visibility("default")))
