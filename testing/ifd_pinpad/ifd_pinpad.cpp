// A pcsc-lite reader driver with a scripted PIN pad, for the tests of secure PIN entry.
//
// DEVICENAME is "<port>:<script file>". The driver listens on 127.0.0.1:<port> for the card
// (testing/cardsim's VpcdCard connects as to vpcd, with vpcd's framing), so a connection is an
// inserted card. The script file, read again at every call that needs it, holds lines
// "<key> <value>":
//   features 1 2 5 6 7 8   part 10 feature tags answered to CM_IOCTL_GET_FEATURE_REQUEST (6 7)
//   reader gone            the reader reports itself removed (IFD_NO_SUCH_DEVICE); "present"
//   pin 123456             digits typed for the (old) PIN
//   new 654321             digits typed for the new PIN and its confirmation
//   pad ok|cancel|timeout  how a PIN entry ends (ok); cancel answers 64 01, timeout 64 00
//   keys 2B 2B 0D          answers of FEATURE_GET_KEY_PRESSED after a start (then 00)
//   can 123456             the card access number the card takes in EstablishPACEChannel
// EstablishPACEChannel (control SCARD_CTL_CODE(3532), function 02, PC/SC part 10 amendment 1)
// answers its 4-byte result code (little-endian) and an empty output: 0 when the password is
// the script's "can", F0066300 when it is not, F0200001 when the pad cancels and F0200002 when
// it times out; a password of length 0 is typed on the pad as the "pin" digits. A call without
// a card, or not of that form, answers F0100002 (an input the reader cannot take).
// Every control call is appended to "<script file>.log" as "<code> <input in hex>".
// The driver header declares the entry points without C linkage of its own.
extern "C" {
#include <PCSC/ifdhandler.h>
}
#include <PCSC/reader.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr DWORD kFeatureBase = 0x42330000u;  // control code of tag t: kFeatureBase + t

struct Slot {
  int listener = -1;
  int card = -1;
  std::string script;
  std::string atr;
  std::vector<unsigned char> keys;
  std::size_t nextKey = 0;
  std::string started;  // the structure of a key-mode start
};

// The slots under their lock. Never destroyed: on SIGTERM pcscd calls exit from its signal
// thread while its reader threads still poll the driver, so exit's destructors would free the
// slots under a running IFDHICCPresence.
struct Slots {
  std::mutex lock;
  std::map<DWORD, Slot> byLun;
};

Slots& TheSlots() {
  static Slots* const slots = new Slots;
  return *slots;
}

std::map<std::string, std::string> ReadScript(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    values[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return values;
}

std::string Hex(const unsigned char* bytes, std::size_t n) {
  std::string text;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    text += two;
  }
  return text;
}

std::vector<int> Numbers(const std::string& text, int base) {
  std::vector<int> numbers;
  std::istringstream in(text);
  std::string word;
  while (in >> word) numbers.push_back(static_cast<int>(std::strtol(word.c_str(), nullptr, base)));
  return numbers;
}

bool SendFrame(int fd, const std::string& bytes) {
  std::string frame;
  frame.push_back(static_cast<char>(bytes.size() >> 8));
  frame.push_back(static_cast<char>(bytes.size() & 0xFF));
  frame += bytes;
  for (std::size_t at = 0; at < frame.size();) {
    const ssize_t sent = send(fd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += static_cast<std::size_t>(sent);
  }
  return true;
}

bool ReadAll(int fd, char* out, std::size_t n) {
  while (n) {
    const ssize_t got = recv(fd, out, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool ReadFrame(int fd, std::string& bytes) {
  unsigned char header[2];
  if (!ReadAll(fd, reinterpret_cast<char*>(header), 2)) return false;
  bytes.assign(static_cast<std::size_t>(header[0] << 8 | header[1]), '\0');
  return bytes.empty() || ReadAll(fd, bytes.data(), bytes.size());
}

void DropCard(Slot& slot) {
  if (slot.card >= 0) close(slot.card);
  slot.card = -1;
  slot.atr.clear();
}

// Takes a waiting card connection; notices a card that closed its connection.
void PollCard(Slot& slot) {
  if (slot.card >= 0) {
    pollfd p{slot.card, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      char byte;
      if (recv(slot.card, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) DropCard(slot);
    }
  }
  if (slot.card < 0 && slot.listener >= 0) {
    const int fd = accept4(slot.listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      slot.card = fd;
    }
  }
}

bool ReaderGone(const Slot& slot) { return ReadScript(slot.script)["reader"] == "gone"; }

// One APDU to the card: its answer, or empty when the card is gone.
std::string CardTransmit(Slot& slot, const std::string& apdu) {
  std::string answer;
  if (slot.card < 0 || !SendFrame(slot.card, apdu) || !ReadFrame(slot.card, answer)) {
    DropCard(slot);
    return {};
  }
  return answer;
}

// Writes the digits into the command's data field as the format bytes say (part 10 / CCID:
// bmFormatString, bmPINBlockString, bmPINLengthFormat; positions from the data field's start,
// bits counted from the most significant one).
void InsertPin(std::string& apdu, std::size_t base, unsigned char format, unsigned char block,
               unsigned char lengthFormat, const std::string& digits) {
  const bool bytes = format & 0x80;
  const std::size_t position = ((format >> 3) & 0x0F) * (bytes ? 8 : 1);
  const int type = format & 0x03;
  const std::size_t digitBits = type == 2 ? 8 : 4;
  const std::size_t blockBytes = block & 0x0F;
  const std::size_t lengthBits = block >> 4;
  const std::size_t lengthPosition = (lengthFormat & 0x0F) * ((lengthFormat & 0x10) ? 8 : 1);
  std::size_t start = position;
  if ((format & 0x04) && blockBytes * 8 >= position + digits.size() * digitBits)
    start = blockBytes * 8 - digits.size() * digitBits;  // right justified
  auto put = [&](std::size_t bit, std::size_t width, unsigned value) {
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t at = base + (bit + i) / 8;
      if (at >= apdu.size()) return;
      const unsigned mask = 0x80u >> ((bit + i) % 8);
      const bool set = (value >> (width - 1 - i)) & 1u;
      unsigned char& target = reinterpret_cast<unsigned char&>(apdu[at]);
      target = static_cast<unsigned char>(set ? (target | mask) : (target & ~mask));
    }
  };
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const unsigned digit = static_cast<unsigned char>(digits[i]);
    put(start + i * digitBits, digitBits, type == 2 ? digit : digit - '0');
  }
  if (lengthBits) put(lengthPosition, lengthBits, static_cast<unsigned>(digits.size()));
}

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Carries out a verify (modify false) or modify structure: the card's answer, or the pad's
// cancel and time-out words.
std::string RunPinEntry(Slot& slot, const std::string& structure, bool modify) {
  auto script = ReadScript(slot.script);
  if (script["pad"] == "cancel") return std::string("\x64\x01", 2);
  if (script["pad"] == "timeout") return std::string("\x64\x00", 2);
  const auto* s = reinterpret_cast<const unsigned char*>(structure.data());
  const std::size_t head = modify ? 24 : 19;
  if (structure.size() < head) return std::string("\x6B\x80", 2);
  const std::uint32_t length = Le32(s + (modify ? 20 : 15));
  if (structure.size() < head + length || length < 5) return std::string("\x6B\x80", 2);
  std::string apdu = structure.substr(head, length);
  if (!modify) {
    InsertPin(apdu, 5, s[2], s[3], s[4], script["pin"]);
  } else {
    // bConfirmPIN bit 1: the current PIN is entered too; the new one goes at its offset.
    if (s[9] & 0x02) InsertPin(apdu, 5 + s[5], s[2], s[3], s[4], script["pin"]);
    InsertPin(apdu, 5 + s[6], s[2], s[3], s[4], script["new"]);
  }
  const std::string answer = CardTransmit(slot, apdu);
  return answer.empty() ? std::string("\x6F\x00", 2) : answer;
}

constexpr DWORD kPaceControl = 0x42000000u + 3532;  // SCARD_CTL_CODE(3532)

std::string PaceAnswer(std::uint32_t code) {
  std::string answer;
  for (int shift = 0; shift < 32; shift += 8) answer.push_back(static_cast<char>(code >> shift));
  return answer + std::string(2, '\0');  // no output data
}

// EstablishPACEChannel: 02, input length (2, LE), password id, CHAT length and CHAT, password
// length and password, certificate description length (2, LE) and description.
std::string EstablishPace(Slot& slot, const std::string& input) {
  constexpr std::uint32_t kWrongPassword = 0xF0066300u, kCancelled = 0xF0200001u,
                          kTimedOut = 0xF0200002u, kBadInput = 0xF0100002u;
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  if (input.size() < 5 || p[0] != 0x02 || (p[1] | p[2] << 8) + 3u != input.size())
    return PaceAnswer(kBadInput);
  std::size_t at = 4;
  at += 1u + p[at];  // CHAT
  if (at >= input.size() || at + 1u + p[at] > input.size()) return PaceAnswer(kBadInput);
  std::string password = input.substr(at + 1, p[at]);
  PollCard(slot);
  if (slot.card < 0) return PaceAnswer(kBadInput);
  auto script = ReadScript(slot.script);
  if (password.empty()) {
    if (script["pad"] == "cancel") return PaceAnswer(kCancelled);
    if (script["pad"] == "timeout") return PaceAnswer(kTimedOut);
    password = script["pin"];
  }
  return PaceAnswer(!password.empty() && password == script["can"] ? 0 : kWrongPassword);
}

RESPONSECODE Answer(const std::string& bytes, PUCHAR out, DWORD capacity, LPDWORD returned) {
  if (returned) *returned = 0;
  if (bytes.size() > capacity) return IFD_ERROR_INSUFFICIENT_BUFFER;
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  if (returned) *returned = static_cast<DWORD>(bytes.size());
  return IFD_SUCCESS;
}

}  // namespace

extern "C" {

RESPONSECODE IFDHCreateChannelByName(DWORD Lun, LPSTR DeviceName) {
  const std::string name = DeviceName ? DeviceName : "";
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos) return IFD_COMMUNICATION_ERROR;
  const int port = std::atoi(name.substr(0, colon).c_str());
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return IFD_COMMUNICATION_ERROR;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return IFD_COMMUNICATION_ERROR;
  }
  Slots& slots = TheSlots();
  std::lock_guard lock(slots.lock);
  Slot& slot = slots.byLun[Lun];
  slot.listener = fd;
  slot.script = name.substr(colon + 1);
  return IFD_SUCCESS;
}

RESPONSECODE IFDHCreateChannel(DWORD, DWORD) { return IFD_COMMUNICATION_ERROR; }

RESPONSECODE IFDHCloseChannel(DWORD Lun) {
  Slots& slots = TheSlots();
  std::lock_guard lock(slots.lock);
  auto it = slots.byLun.find(Lun);
  if (it == slots.byLun.end()) return IFD_SUCCESS;
  DropCard(it->second);
  if (it->second.listener >= 0) close(it->second.listener);
  slots.byLun.erase(it);
  return IFD_SUCCESS;
}

RESPONSECODE IFDHGetCapabilities(DWORD Lun, DWORD Tag, PDWORD Length, PUCHAR Value) {
  Slots& slots = TheSlots();
  std::lock_guard lock(slots.lock);
  Slot& slot = slots.byLun[Lun];
  switch (Tag) {
    case TAG_IFD_ATR:
      if (*Length < slot.atr.size()) return IFD_ERROR_INSUFFICIENT_BUFFER;
      std::memcpy(Value, slot.atr.data(), slot.atr.size());
      *Length = static_cast<DWORD>(slot.atr.size());
      return IFD_SUCCESS;
    case TAG_IFD_SLOTS_NUMBER:
    case TAG_IFD_SIMULTANEOUS_ACCESS:
      if (*Length < 1) return IFD_ERROR_INSUFFICIENT_BUFFER;
      Value[0] = 1;
      *Length = 1;
      return IFD_SUCCESS;
    case TAG_IFD_THREAD_SAFE:
    case TAG_IFD_SLOT_THREAD_SAFE:
      if (*Length < 1) return IFD_ERROR_INSUFFICIENT_BUFFER;
      Value[0] = 0;
      *Length = 1;
      return IFD_SUCCESS;
    default:
      return IFD_ERROR_TAG;
  }
}

RESPONSECODE IFDHSetCapabilities(DWORD, DWORD, DWORD, PUCHAR) { return IFD_NOT_SUPPORTED; }

RESPONSECODE IFDHSetProtocolParameters(DWORD, DWORD Protocol, UCHAR, UCHAR, UCHAR, UCHAR) {
  return Protocol == SCARD_PROTOCOL_T1 || Protocol == SCARD_PROTOCOL_T0
             ? IFD_SUCCESS
             : IFD_PROTOCOL_NOT_SUPPORTED;
}

RESPONSECODE IFDHPowerICC(DWORD Lun, DWORD Action, PUCHAR Atr, PDWORD AtrLength) {
  Slots& slots = TheSlots();
  std::lock_guard lock(slots.lock);
  Slot& slot = slots.byLun[Lun];
  const DWORD capacity = AtrLength ? *AtrLength : 0;
  if (AtrLength) *AtrLength = 0;
  PollCard(slot);
  if (slot.card < 0) return IFD_ERROR_POWER_ACTION;
  if (Action == IFD_POWER_DOWN) {
    if (!SendFrame(slot.card, std::string(1, '\0'))) DropCard(slot);
    slot.atr.clear();
    return IFD_SUCCESS;
  }
  const char control = Action == IFD_RESET ? 2 : 1;
  std::string atr;
  if (!SendFrame(slot.card, std::string(1, control)) || !SendFrame(slot.card, std::string(1, 4)) ||
      !ReadFrame(slot.card, atr) || atr.size() > capacity) {
    DropCard(slot);
    return IFD_ERROR_POWER_ACTION;
  }
  slot.atr = atr;
  std::memcpy(Atr, atr.data(), atr.size());
  *AtrLength = static_cast<DWORD>(atr.size());
  return IFD_SUCCESS;
}

RESPONSECODE IFDHTransmitToICC(DWORD Lun, SCARD_IO_HEADER, PUCHAR TxBuffer, DWORD TxLength,
                               PUCHAR RxBuffer, PDWORD RxLength, PSCARD_IO_HEADER RecvPci) {
  Slots& slots = TheSlots();
  std::lock_guard lock(slots.lock);
  Slot& slot = slots.byLun[Lun];
  const DWORD capacity = *RxLength;
  *RxLength = 0;
  const std::string answer =
      CardTransmit(slot, std::string(reinterpret_cast<const char*>(TxBuffer), TxLength));
  if (answer.empty()) return IFD_COMMUNICATION_ERROR;
  if (answer.size() > capacity) return IFD_ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(RxBuffer, answer.data(), answer.size());
  *RxLength = static_cast<DWORD>(answer.size());
  if (RecvPci) RecvPci->Protocol = 1;
  return IFD_SUCCESS;
}

RESPONSECODE IFDHControl(DWORD Lun, DWORD dwControlCode, PUCHAR TxBuffer, DWORD TxLength,
                         PUCHAR RxBuffer, DWORD RxLength, LPDWORD pdwBytesReturned) {
  Slots& slots = TheSlots();
  std::lock_guard lock(slots.lock);
  Slot& slot = slots.byLun[Lun];
  if (pdwBytesReturned) *pdwBytesReturned = 0;
  const std::string input(reinterpret_cast<const char*>(TxBuffer), TxBuffer ? TxLength : 0);
  {
    std::ofstream log(slot.script + ".log", std::ios::app);
    char code[9];
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(dwControlCode));
    log << code << ' ' << Hex(reinterpret_cast<const unsigned char*>(input.data()), input.size())
        << '\n';
  }
  auto script = ReadScript(slot.script);
  std::vector<int> tags = Numbers(script.count("features") ? script["features"] : "6 7", 10);
  if (dwControlCode == CM_IOCTL_GET_FEATURE_REQUEST) {
    std::string answer;
    for (int tag : tags) {
      const DWORD code = kFeatureBase + static_cast<DWORD>(tag);
      answer += static_cast<char>(tag);
      answer += '\x04';
      for (int shift = 24; shift >= 0; shift -= 8) answer += static_cast<char>(code >> shift);
    }
    return Answer(answer, RxBuffer, RxLength, pdwBytesReturned);
  }
  if (dwControlCode == kPaceControl)
    return Answer(EstablishPace(slot, input), RxBuffer, RxLength, pdwBytesReturned);
  if (dwControlCode < kFeatureBase + 1 || dwControlCode > kFeatureBase + 0x20)
    return IFD_NOT_SUPPORTED;
  const int tag = static_cast<int>(dwControlCode - kFeatureBase);
  bool offered = false;
  for (int t : tags) offered = offered || t == tag;
  if (!offered) return IFD_NOT_SUPPORTED;
  PollCard(slot);
  switch (tag) {
    case FEATURE_VERIFY_PIN_START:
    case FEATURE_MODIFY_PIN_START: {
      slot.started = input;
      slot.keys.clear();
      for (int key : Numbers(script["keys"], 16))
        slot.keys.push_back(static_cast<unsigned char>(key));
      slot.nextKey = 0;
      return Answer({}, RxBuffer, RxLength, pdwBytesReturned);
    }
    case FEATURE_GET_KEY_PRESSED: {
      const unsigned char key = slot.nextKey < slot.keys.size() ? slot.keys[slot.nextKey++] : 0;
      return Answer(std::string(1, static_cast<char>(key)), RxBuffer, RxLength, pdwBytesReturned);
    }
    case FEATURE_VERIFY_PIN_FINISH:
    case FEATURE_MODIFY_PIN_FINISH:
      return Answer(RunPinEntry(slot, slot.started, tag == FEATURE_MODIFY_PIN_FINISH), RxBuffer,
                    RxLength, pdwBytesReturned);
    case FEATURE_VERIFY_PIN_DIRECT:
    case FEATURE_MODIFY_PIN_DIRECT:
      return Answer(RunPinEntry(slot, input, tag == FEATURE_MODIFY_PIN_DIRECT), RxBuffer, RxLength,
                    pdwBytesReturned);
    case FEATURE_MCT_READER_DIRECT: {
      // The reader-direct kind carries either structure; the length tells them apart.
      const bool modify = input.size() >= 24 && Le32(TxBuffer + 20) + 24 == input.size();
      return Answer(RunPinEntry(slot, input, modify), RxBuffer, RxLength, pdwBytesReturned);
    }
    default:
      return IFD_NOT_SUPPORTED;
  }
}

RESPONSECODE IFDHICCPresence(DWORD Lun) {
  Slots& slots = TheSlots();
  std::lock_guard lock(slots.lock);
  Slot& slot = slots.byLun[Lun];
  // A reader that leaves keeps its card: it comes back with the card in.
  if (ReaderGone(slot)) return IFD_NO_SUCH_DEVICE;
  PollCard(slot);
  return slot.card >= 0 ? IFD_ICC_PRESENT : IFD_ICC_NOT_PRESENT;
}

}  // extern "C"
