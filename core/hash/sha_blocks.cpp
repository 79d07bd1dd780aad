// Which compression code runs: the processor is asked once for its SHA extensions.
#include "core/hash/internal/sha_blocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace qem::hash {

namespace {

bool AskProcessor() noexcept {
#if defined(QEM_HASH_SHA_X86) && (defined(__x86_64__) || defined(__i386__))
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool ssse3 = ecx & (1u << 9);
  const bool sse41 = ecx & (1u << 19);
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool sha = ebx & (1u << 29);
  return ssse3 && sse41 && sha;
#else
  return false;
#endif
}

}  // namespace

bool HasShaInstructions() noexcept {
  static const bool has = AskProcessor();
  return has;
}

#if !defined(QEM_HASH_SHA_X86)
// Never called: HasShaInstructions() is false in a build without the x86 code.
void Sha1BlocksHardware(std::uint32_t*, const std::uint8_t*, std::size_t) noexcept {}
void Sha256BlocksHardware(std::uint32_t*, const std::uint8_t*, std::size_t) noexcept {}
#endif

}  // namespace qem::hash
