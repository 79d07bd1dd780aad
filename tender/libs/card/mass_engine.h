// MassEngine: many signatures or decipherments with one PIN verification. A worker thread owns
// the card for the whole run; caller and worker meet through two byte streams (the caller writes
// an input and blocks reading its result).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace pelmo::card {

class CardProfile;

class MassEngine {
 public:
  enum class Kind { Sign, SignWithSelect, Decrypt };

  explicit MassEngine(Kind kind) : m_kind(kind) {}
  ~MassEngine();  // stops a run still going
  MassEngine(const MassEngine&) = delete;
  MassEngine& operator=(const MassEngine&) = delete;

  // Verifies the PIN (signature PIN for signing, second PIN for deciphering), prepares the
  // card and starts the worker.
  std::uint32_t start(CardProfile* profile, const char* pin);
  // One input to the worker, its 128-byte result back: 0, or 0x30000012 with *outputLength 0.
  std::uint32_t calculate(const std::uint8_t* input, std::int32_t inputLength,
                          std::uint8_t* output, std::int32_t* outputLength);
  // Ends the run (the worker's pending read fails, the thread is joined), resets the card so no
  // verified PIN outlives the run, and gives the number of results.
  std::uint32_t stop(std::int32_t* count);

 private:
  void run(int input, int output);
  void closeCallerEnds();

  Kind m_kind;
  CardProfile* m_profile = nullptr;
  std::int32_t m_count = 0;
  int m_callerWrite = -1;  // the worker's input
  int m_callerRead = -1;   // the worker's output
  std::thread m_worker;
  std::atomic<bool> m_stop{false};
  std::atomic<std::uint32_t> m_result{0};
};

}  // namespace pelmo::card
