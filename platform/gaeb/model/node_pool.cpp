// Chunked storage of the element trees (see internal/node_pool.h).
#include "platform/gaeb/model/internal/node_pool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace platform::gaeb::internal {

namespace {

// Chunks are aligned to their size, so a piece finds its chunk's header by masking.
constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
// Larger pieces get a block of their own (with the same header, at the block's start).
constexpr std::size_t kLargePiece = kChunkBytes / 8;

struct alignas(16) ChunkHeader {
  // Pieces alive plus one while the chunk is some thread's current one.
  std::atomic<std::uint32_t> live{1};
};

void Drop(ChunkHeader* header) noexcept {
  if (header->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    header->~ChunkHeader();
    std::free(header);
  }
}

ChunkHeader* NewBlock(std::size_t bytes) {
  void* block = std::aligned_alloc(kChunkBytes, (bytes + kChunkBytes - 1) / kChunkBytes * kChunkBytes);
  if (!block) throw std::bad_alloc();
  return new (block) ChunkHeader;
}

struct Current {
  ChunkHeader* chunk = nullptr;
  std::size_t used = 0;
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
    // live is 1: the piece itself.
    return reinterpret_cast<char*>(block) + sizeof(ChunkHeader);
  }
  Current& current = t_current;
  std::size_t at = (current.used + align - 1) & ~(align - 1);
  if (!current.chunk || at + bytes > kChunkBytes) {
    ChunkHeader* fresh = NewBlock(kChunkBytes);
    if (current.chunk) Drop(current.chunk);
    current.chunk = fresh;
    at = (sizeof(ChunkHeader) + align - 1) & ~(align - 1);
  }
  current.used = at + bytes;
  current.chunk->live.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<char*>(current.chunk) + at;
}

void PoolRelease(void* piece) noexcept {
  if (!piece) return;
  const auto address = reinterpret_cast<std::uintptr_t>(piece);
  Drop(reinterpret_cast<ChunkHeader*>(address & ~(kChunkBytes - 1)));
}

}  // namespace platform::gaeb::internal
