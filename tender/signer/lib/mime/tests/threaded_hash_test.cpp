// The digest fed on a helper thread: the same digest as one call over the bytes, for sizes
// around its block and beyond its queue, every byte in order, the handle released once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/ver/hash_factory.h"
#include "tender/signer/lib/mime/threaded_hash.h"

namespace {

using tenmark::ThreadedHash;

HashHandle sha256Handle() { return pelmo::createHash(pelmo::OIDVector::fromDotted("2.16.840.1.101.3.4.2.1")); }

// The reference for the tests: one update over all bytes on the caller's thread. No ThreadedHash
// owns this handle, so it is released by hand.
std::string oneCallDigest(const std::string& bytes) {
  HashHandle hash = sha256Handle();
  hash.functions->update(hash.holder, bytes.data(), static_cast<unsigned>(bytes.size()));
  std::string digest(hash.functions->digestSize(hash.holder), '\0');
  hash.functions->final(hash.holder, digest.data());
  hash.functions->release(hash.holder);
  return digest;
}

std::string noiseOf(std::size_t size) {
  std::string bytes(size, '\0');
  // The start value must not be 0: shifts and exclusive-ors of 0 give 0 again, and all bytes would
  // be equal. With varied bytes, swapped or lost blocks change the digest.
  unsigned x = 0x2545F491u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

TEST(ThreadedHash, DigestMatchesOneCallForAnySizeInAnyPieces) {
  constexpr std::size_t kBlock = ThreadedHash::kBlock;
  // With 6 blocks allowed to wait this is 9 blocks and 5 bytes, so the caller can run into a full
  // queue and a short rest remains for finish.
  const std::string bytes = noiseOf((ThreadedHash::kWaiting + 3) * kBlock + 5);
  const struct {
    const char* what;
    std::size_t size;
  } sizes[] = {
      {"nothing", 0},
      {"one byte, hashed without a helper", 1},
      {"just short of a block", kBlock - 1},
      {"one block", kBlock},
      {"a block and a byte", kBlock + 1},
      {"more blocks than may wait", bytes.size()},
  };
  // Pieces of 4093 bytes do not divide a block evenly, kBlock + 3 crosses a block's end in one
  // call, and 4 MiB hands over even the largest input at once.
  for (const auto& size : sizes)
    for (std::size_t piece : {std::size_t{4093}, kBlock + 3, std::size_t{1} << 22}) {
      SCOPED_TRACE(std::string(size.what) + ", pieces of " + std::to_string(piece));
      ThreadedHash hash(sha256Handle());
      ASSERT_TRUE(hash.usable());
      for (std::size_t at = 0; at < size.size; at += piece) hash.update(bytes.data() + at, std::min(piece, size.size - at));
      EXPECT_EQ(hash.finish(), oneCallDigest(bytes.substr(0, size.size)));
      EXPECT_EQ(hash.finish(), "") << "the handle went with the first finish";
    }
}

// A digest that keeps what it is given and counts its releases.
struct Recorder {
  // A plain string is enough although the helper thread appends to it: the test reads it after
  // finish or the destructor has joined that thread.
  std::string bytes;
  std::atomic<int> releases{0};
};
// Has to match the four bytes recorderFinal writes, because ThreadedHash makes its digest buffer
// this large.
unsigned recorderSize(void*) { return 4; }
void recorderUpdate(void* holder, const void* data, unsigned length) {
  static_cast<Recorder*>(holder)->bytes.append(static_cast<const char*>(data), length);
}
void recorderFinal(void* holder, void* digest) {
  const auto size = static_cast<std::uint32_t>(static_cast<Recorder*>(holder)->bytes.size());
  std::memcpy(digest, &size, sizeof size);
}
void recorderRelease(void* holder) { ++static_cast<Recorder*>(holder)->releases; }
// The entries go by position. ThreadedHash calls the size, update, final and release functions, so
// the others can stay null.
const HashFunctions kRecorderFunctions = {nullptr, &recorderSize, nullptr, nullptr, nullptr,
                                          &recorderUpdate, &recorderFinal, &recorderRelease};

TEST(ThreadedHash, EveryByteInOrderAndTheHandleReleasedOnce) {
  const std::string bytes = noiseOf(20 * ThreadedHash::kBlock + 17);
  // The second case leaves the object to its destructor, which throws away blocks still waiting
  // but has to release the handle all the same.
  for (bool finished : {true, false}) {
    SCOPED_TRACE(finished ? "finished" : "dropped without finish");
    Recorder recorder;
    {
      ThreadedHash hash({&recorder, &kRecorderFunctions});
      // 1000 does not divide the block size, so blocks fill up in the middle of a piece.
      for (std::size_t at = 0; at < bytes.size(); at += 1000) hash.update(bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at));
      if (finished) {
        EXPECT_EQ(hash.finish().size(), 4u);
        EXPECT_TRUE(recorder.bytes == bytes) << recorder.bytes.size() << " of " << bytes.size() << " bytes, or out of order";
        // The release belongs to finish itself; the check after the scope then shows that the
        // destructor does not add a second one.
        EXPECT_EQ(recorder.releases, 1);
      }
    }
    EXPECT_EQ(recorder.releases, 1);
    // Without finish fewer bytes may have been hashed, so what arrived is compared with the same
    // number of bytes from the start.
    EXPECT_TRUE(bytes.compare(0, recorder.bytes.size(), recorder.bytes) == 0) << "what was hashed came in order";
  }
  // A handle without functions: update has to ignore the bytes and finish has to return an empty
  // digest without a call through the null pointer.
  ThreadedHash none({nullptr, nullptr});
  EXPECT_FALSE(none.usable());
  none.update(bytes.data(), bytes.size());
  EXPECT_EQ(none.finish(), "");
}

}  // namespace
