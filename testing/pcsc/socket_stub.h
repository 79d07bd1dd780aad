// A stand-in for pcscd's socket when a test needs only "the smart-card service runs": a socket
// in the test program's temporary folder that accepts every connection and closes it at once,
// named to the client library and the service check by PCSCLITE_CSOCK_NAME.
#pragma once

namespace qem::testing {

// Listens once per process (later calls do nothing), for as long as the process lives.
void AnswerPcscSocket();

}  // namespace qem::testing
