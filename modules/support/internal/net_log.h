// Log lines and small helpers shared by the socket client's files (module support only).
#pragma once

#include <cstddef>

namespace qem::net {

// One line to the debug log, with the source position.
void Log(const char* source, int line, const char* text) noexcept;
// The text followed by the decimal value.
void LogNumber(const char* source, int line, const char* text, long value) noexcept;
// Overwrites secrets (credentials, their Base64 form) before the memory is given back.
void Wipe(void* bytes, std::size_t length) noexcept;

}  // namespace qem::net

#define QEM_NET_LOG(text) ::qem::net::Log(__FILE__, __LINE__, text)
#define QEM_NET_LOG_NUMBER(text, value) ::qem::net::LogNumber(__FILE__, __LINE__, text, value)
