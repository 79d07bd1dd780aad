#include "tender/libs/card/mass_engine.h"

#include <vector>

#include "platform/os/descriptor_io.h"
#include "platform/os/stream_pair.h"
#include "tender/libs/card/card_profile.h"
#include "tender/libs/card/card_result.h"
#include "tender/libs/card/terminal.h"
#include "tender/libs/util/caught.h"

namespace pelmo::card {

namespace {

// Reads exactly n bytes unless the stream ends or fails first; the count read.
std::size_t readFull(int fd, std::uint8_t* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const long got = platform::ReceiveSome(fd, data + done, n - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t n) {
  while (n) {
    // A worker that ended must not kill the caller with SIGPIPE (SendSome never raises it).
    const long put = platform::SendSome(fd, data, n);
    if (put <= 0) return false;
    data += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

void closeFd(int& fd) {
  if (fd >= 0) platform::CloseDescriptor(fd);
  fd = -1;
}

}  // namespace

MassEngine::~MassEngine() {
  std::int32_t ignored = 0;
  if (m_worker.joinable()) stop(&ignored);
}

std::uint32_t MassEngine::start(CardProfile* profile, const char* pin) {
  const bool decrypt = m_kind == Kind::Decrypt;
  if (!profile) return decrypt ? kMassDecryptNotReady : kMassSignNotReady;
  if (m_worker.joinable()) return kNotSupported;  // a run is going: stop it first
  m_profile = profile;
  if (m_kind == Kind::SignWithSelect) {
    const std::uint32_t selected = profile->selectApplicationForMass();
    if (!isOk(selected)) return selected;
  }
  std::uint32_t result = profile->verifyPin(pin, decrypt ? 1 : 0);
  if (!isOk(result)) return result;
  if (decrypt) {
    Terminal* terminal = profile->terminal();
    if (!terminal) return kNoTerminalAtProfile;
    result = terminal->transmit(ApduCommand(
        ApduCommand::kCard, {0x00, 0x22, 0xC1, 0xB8, 0x06, 0x80, 0x01, 0x10, 0x84, 0x01, 0x81}));
    if (!isOk(result)) return result;
  }
  int input[2] = {-1, -1}, output[2] = {-1, -1};
  if (!platform::MakeStreamPair(input)) return kPipesNotCreated;
  if (!platform::MakeStreamPair(output)) {
    platform::CloseDescriptor(input[0]);
    platform::CloseDescriptor(input[1]);
    return kPipesNotCreated;
  }
  m_callerWrite = input[0];
  m_callerRead = output[0];
  m_stop = false;
  m_result = 0;
  m_worker = std::thread([this, in = input[1], out = output[1]] { run(in, out); });
  return 0;
}

void MassEngine::run(int input, int output) {
  const bool decrypt = m_kind == Kind::Decrypt;
  const std::size_t inputSize = decrypt ? 128 : 35;
  std::vector<std::uint8_t> data(inputSize);
  std::uint32_t result = 0;
  try {
    while (!m_stop) {
      if (readFull(input, data.data(), inputSize) != inputSize) break;
      Terminal* terminal = m_profile ? m_profile->terminal() : nullptr;
      if (!terminal) {
        result = kNoTerminalAtProfile;
        break;
      }
      ApduCommand command(ApduCommand::kCard);
      if (decrypt) command.append(0x00).append(0x2A).append(0x80).append(0x84).append(0x80);
      else command.append(0x00).append(0x2A).append(0x9E).append(0x9A).append(0x23);
      command.append(data).append(0x00);
      result = terminal->transmit(command);
      if (!isOk(result)) break;
      result = 0;
      ByteBuffer response;
      terminal->getResponse(response, 0);
      if (!writeAll(output, response.bytes().data(), response.size())) break;
    }
  } catch (...) {
    pelmo::NoteCaught(__func__);
    result = 0xFFFF;
  }
  m_result = result;
  platform::CloseDescriptor(input);
  platform::CloseDescriptor(output);
}

std::uint32_t MassEngine::calculate(const std::uint8_t* input, std::int32_t inputLength,
                                    std::uint8_t* output, std::int32_t* outputLength) {
  if (m_callerWrite < 0 || m_callerRead < 0) {
    *outputLength = 0;
    return m_kind == Kind::Decrypt ? kMassDecryptNotReady : kMassSignNotReady;
  }
  const std::size_t capacity = *outputLength > 0 ? static_cast<std::size_t>(*outputLength) : 0;
  std::size_t got = 0;
  if (inputLength > 0 && writeAll(m_callerWrite, input, static_cast<std::size_t>(inputLength)))
    got = readFull(m_callerRead, output, capacity < 128 ? capacity : 128);
  if (got != 128) {
    *outputLength = 0;
    return kWrongResultLength;
  }
  *outputLength = 128;
  ++m_count;
  return 0;
}

void MassEngine::closeCallerEnds() {
  // Ending the worker's input makes its pending read fail, so its loop ends.
  if (m_callerWrite >= 0) platform::EndStream(m_callerWrite);
  closeFd(m_callerWrite);
  closeFd(m_callerRead);
}

std::uint32_t MassEngine::stop(std::int32_t* count) {
  m_stop = true;
  closeCallerEnds();
  if (m_worker.joinable()) {
    m_worker.join();
    // The PIN verified for the run must not stay usable after it.
    if (m_profile && m_profile->terminal()) m_profile->terminal()->resetCard();
  }
  if (count) *count = m_count;
  return 0;
}

}  // namespace pelmo::card
