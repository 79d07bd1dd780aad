// A STARCOS 3.5 sign job (MSE SET, PSO COMPUTE DIGITAL SIGNATURE) through qem1spk35 beside the
// same two APDUs by SCardTransmit, on the card sign benches' driver (card_sign_bench.h): an
// RSA-2048 signature, at most 1.3x beyond the simulator's time.
#include <string>

#include "bench/card_sign_bench.h"
#include "testing/cardsim/card_engine.h"
#include "testing/pki/test_pki.h"

int main(int argc, char** argv) {
  // The module's two commands for a DigestInfo in its default mode.
  const qem::bench::CardSignBench card{
      "starcos_sign_bench",
      "qem-sign-bench-",
      [] { return qem::cardsim::StarcosProfile("starcos35", qem::testing::PkiDir()); },
      {"qem1spk35.so"},
      nullptr,
      {std::string("\x00\x22\x41\xB6\x04\x89\x02\x13\x23", 9),
       std::string("\x00\x2A\x9E\x9A\x33", 5) + qem::bench::SignedDigestInfo() + std::string(1, '\0')}};
  return qem::bench::RunCardSignBench(card, argc, argv);
}
