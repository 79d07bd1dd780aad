// Visibility of the kernel library's exports: the seven job entries and the report module's
// look-ups (verify_job.h), nothing else.
#pragma once

#define QEM_KERNEL_API __attribute__((visibility("default")))
