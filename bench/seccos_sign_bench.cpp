// A SECCOS sign job (the MSE SET pair, PSO HASH, PSO COMPUTE DIGITAL SIGNATURE) through
// qem1seccos beside the same four APDUs by SCardTransmit, on the card sign benches' driver
// (card_sign_bench.h): an RSA-2048 signature, at most 1.3x beyond the simulator's time.
#include <string>

#include "bench/card_sign_bench.h"
#include "testing/cardsim/card_engine.h"
#include "testing/pki/test_pki.h"

int main(int argc, char** argv) {
  // The module's four commands for a SHA-256 DigestInfo in mode "SECCOS" with PKCS#1 v1.5.
  const std::string psoHash = std::string("\x00\x2A\x90\xA0\x22\x90\x20", 7) + std::string(32, '\xAB');
  const qem::bench::CardSignBench card{
      "seccos_sign_bench",
      "qem-seccos-bench-",
      [] { return qem::cardsim::SeccosProfile(qem::testing::PkiDir()); },
      {"qem1seccos.so", "qem1seccos.ini"},  // its settings file: the padding per digest
      "SECCOS",
      {std::string("\x00\x22\x41\xAA\x04\x89\x02\x14\x30", 9),
       std::string("\x00\x22\x41\xB6\x05\x89\x03\x13\x23\x30", 10), psoHash,
       std::string("\x00\x2A\x9E\x9A\x00", 5)}};
  return qem::bench::RunCardSignBench(card, argc, argv);
}
