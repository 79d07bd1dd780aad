// Chunked storage of the element trees (see internal/node_pool.h).
#include "platform/gaeb/model/internal/node_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEM_POOL_HAS_ASAN 1
#endif
#endif
#ifndef QEM_POOL_HAS_ASAN
#define QEM_POOL_HAS_ASAN 0
#endif

namespace platform::gaeb::internal {

#if defined(__SANITIZE_ADDRESS__) || QEM_POOL_HAS_ASAN
// Under the address sanitizer every piece is an allocation of its own, so overruns and uses
// after release are caught as they would be without the pool.
void* PoolAllocate(std::size_t bytes, std::size_t) {
  void* piece = std::malloc(bytes ? bytes : 1);
  if (!piece) throw std::bad_alloc();
  return piece;
}

void PoolRelease(void* piece) noexcept { std::free(piece); }
#else
namespace {

// Chunks are aligned to their size, so a piece finds its chunk's header by masking; each is
// faulted in with one call.
constexpr std::size_t kChunkBytes = std::size_t{2} << 20;
// Larger pieces get a block of their own (with the same header, at the block's start).
constexpr std::size_t kLargePiece = kChunkBytes / 8;

struct alignas(16) ChunkHeader {
  // Pieces alive plus one while the chunk is some thread's current one.
  std::atomic<std::uint32_t> live{1};
  std::size_t bytes = 0;  // of the whole block
};

// Blocks are mapped from the system and unmapped when they die, so a dropped tree's memory
// leaves the process at once instead of waiting in the allocator's free lists.
void Drop(ChunkHeader* header) noexcept {
  if (header->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    const std::size_t bytes = header->bytes;
    header->~ChunkHeader();
    ::munmap(header, bytes);
  }
}

// A block of at least bytes (whole pages), aligned to the chunk size.
ChunkHeader* NewBlock(std::size_t bytes) {
  static const auto kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  bytes = (bytes + kPage - 1) / kPage * kPage;
  // Mapped with room to spare, then trimmed to an aligned block.
  void* mapped = ::mmap(nullptr, bytes + kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kChunkBytes - 1) & ~(kChunkBytes - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::uintptr_t tail = aligned + bytes;
  if (start + bytes + kChunkBytes > tail) ::munmap(reinterpret_cast<void*>(tail), start + bytes + kChunkBytes - tail);
  auto* header = new (reinterpret_cast<void*>(aligned)) ChunkHeader;
  header->bytes = bytes;
  return header;
}

// Pages are faulted in a step at a time rather than one by one as the bump pointer reaches
// them; a thread that makes a few nodes does not hold a whole chunk resident.
constexpr std::size_t kPopulateStep = std::size_t{256} << 10;

void Populate(ChunkHeader* block, std::size_t from, std::size_t to) {
  ::madvise(reinterpret_cast<char*>(block) + from, to - from, MADV_POPULATE_WRITE);
}

struct Current {
  ChunkHeader* chunk = nullptr;
  std::size_t used = 0;
  std::size_t populated = 0;
  ~Current() {
    if (chunk) Drop(chunk);
  }
};

thread_local Current t_current;

}  // namespace

void* PoolAllocate(std::size_t bytes, std::size_t align) {
  if (bytes == 0) bytes = 1;
  if (bytes > kLargePiece) {
    ChunkHeader* block = NewBlock(bytes + sizeof(ChunkHeader));
    Populate(block, 0, bytes + sizeof(ChunkHeader));
    // live is 1: the piece itself.
    return reinterpret_cast<char*>(block) + sizeof(ChunkHeader);
  }
  Current& current = t_current;
  std::size_t at = (current.used + align - 1) & ~(align - 1);
  if (!current.chunk || at + bytes > kChunkBytes) {
    ChunkHeader* fresh = NewBlock(kChunkBytes);
    if (current.chunk) Drop(current.chunk);
    current.chunk = fresh;
    current.populated = 0;
    at = (sizeof(ChunkHeader) + align - 1) & ~(align - 1);
  }
  current.used = at + bytes;
  if (current.used > current.populated) {
    const std::size_t upTo = std::min(kChunkBytes, (current.used + kPopulateStep - 1) / kPopulateStep * kPopulateStep);
    Populate(current.chunk, current.populated, upTo);
    current.populated = upTo;
  }
  current.chunk->live.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<char*>(current.chunk) + at;
}

void PoolRelease(void* piece) noexcept {
  if (!piece) return;
  const auto address = reinterpret_cast<std::uintptr_t>(piece);
  Drop(reinterpret_cast<ChunkHeader*>(address & ~(kChunkBytes - 1)));
}

#endif

}  // namespace platform::gaeb::internal
