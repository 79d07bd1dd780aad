#include "tender/signer/lib/mime/mime_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/card/pkavr.h"
#include "tender/libs/ver/hash_factory.h"
#include "tender/signer/lib/mime/mime_line_splitter.h"
#include "tender/signer/lib/mime/text_encoder.h"
#include "tender/signer/lib/mime/threaded_hash.h"
#include "tender/signer/lib/util/base64_codec.h"
#include "platform/contract/verify_codes.h"

namespace tenmark {

namespace {

constexpr char kPlaceholderPrefix[] = "UGxhY2Vob2xkZXI6";  // "Placeholder:" in Base64
constexpr std::size_t kPlaceholderWord = 12;
constexpr std::size_t kDecodedBufferSize = 10000;
constexpr std::size_t kInputPiece = 65536;

// The digests the reader knows: micalg name, object identifier, DigestInfo prefix.
struct DigestKind {
  const char* name;
  const char* oid;
  const char* prefix;
};
constexpr DigestKind kDigests[] = {
    {"SHA1", "1.3.14.3.2.26", "\x30\x21\x30\x09\x06\x05\x2b\x0e\x03\x02\x1a\x05\x00\x04\x14"},
    {"SHA256", "2.16.840.1.101.3.4.2.1", "\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20"},
    {"SHA384", "2.16.840.1.101.3.4.2.2", "\x30\x41\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x02\x05\x00\x04\x30"},
    {"SHA512", "2.16.840.1.101.3.4.2.3", "\x30\x51\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x03\x05\x00\x04\x40"},
    {"RIPEMD160", "1.3.36.3.2.1", "\x30\x21\x30\x09\x06\x05\x2b\x24\x03\x02\x01\x05\x00\x04\x14"},
};
constexpr std::size_t kPrefixLengths[] = {15, 19, 19, 19, 15};

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}
bool isWhite(unsigned char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }
bool isSpecial(unsigned char c) { return c < 128 && std::strchr("\"(),.:;<=>@[\\]", c) && c != 0; }
bool startsWithNoCase(const char* text, std::size_t length, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  if (length < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (lower(static_cast<unsigned char>(text[i])) != lower(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}
bool holdsVisible(const char* line, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(line[i]) > 32) return true;
  return false;
}
// Whitespace and specials off both ends.
std::string trimValue(const char* begin, const char* end) {
  while (begin < end && (isWhite(*begin) || isSpecial(*begin))) ++begin;
  while (end > begin && (isWhite(end[-1]) || isSpecial(end[-1]))) --end;
  return std::string(begin, end);
}

void writeTo(const PelmoOutput_C& sink, const char* data, std::size_t length) {
  if (sink.functions && sink.functions[0] && length)
    reinterpret_cast<PelmoWriteFn>(const_cast<void*>(sink.functions[0]))(sink.context, data, static_cast<int>(length));
}

struct Part {
  Part* parent = nullptr;
  Part* firstChild = nullptr;
  Part* next = nullptr;
  std::map<std::string, std::string> headers;
  PelmoOutput_C body{nullptr, nullptr};
  bool signature = false;
  bool hasSink() const { return body.functions != nullptr || signature; }
};

}  // namespace

struct MimeReader::State final : LineSink {
  State(std::int32_t window, bool silent, std::string t1, std::string t2, std::string t3)
      : window(window), silent(silent), text1(std::move(t1)), text2(std::move(t2)), text3(std::move(t3)) {
    parts.push_back(std::make_unique<Part>());
    current = parts.back().get();
  }
  ~State() override { flushDecoder(); }

  // Verification inputs.
  std::int32_t window;
  bool silent;
  std::string text1, text2, text3;
  MimeVerifyFunction verifyFunction = &PKAVR_verifySignature;

  // Parser.
  std::vector<std::unique_ptr<Part>> parts;
  Part* current;
  std::vector<std::string> boundaries;
  bool boundaryPending = false;
  bool inHeaders = true;
  bool firstPartGiven = false;
  int outerDelimiters = -1;
  enum class Decoder { PartWriter, PassThrough, Base64 } decoder = Decoder::PartWriter;
  Part* decoderPart = nullptr;  // the part the decoder writes to (null: the current part)
  std::string decoded;
  unsigned base64Bits = 0;
  int base64Count = 0;
  PelmoOutput_C raw{nullptr, nullptr};
  MimePartHandler* handler = nullptr;
  std::string signatureText;
  std::string lastHeader;

  // Hash. It runs on a helper thread beside the expansion and the parsing, which together cost
  // about as much as the hash of a large attachment. Lines are short: they reach it in blocks,
  // since a call per line cost more than the hashing.
  std::unique_ptr<ThreadedHash> hash;
  bool hashSetUp = false;
  std::string pendingHashName;
  char heldBack[2] = {};
  int heldCount = 0;
  std::string micalg;
  std::string digest;
  bool digestDone = false;

  // Input stages.
  std::unique_ptr<MimeLineSplitter> splitter;
  FileContentHook hook;
  std::string placeholder;
  bool placeholderPending = false;

  // From the splitter: the placeholder stage, then the parser.
  void writeLine(const char* line, std::size_t length) override {
    if (hook) {
      std::size_t end = length;
      while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
      if (startsWithNoCase(line, length, kPlaceholderPrefix)) {
        placeholder.assign(line, end);
        placeholderPending = true;
        return;
      }
      if (placeholderPending) {
        if (holdsVisible(line, length)) {
          placeholder.append(line, end);
          return;
        }
        expandPlaceholder();
      }
    }
    processLine(line, length);
  }

  // The encoder's lines of an expanded file go to the parser, many at a time in the body of a
  // part: Base64 lines hold no delimiter (no "-") and no header, so the parser's work per line
  // (the delimiter test, the hash's held-back line end) is the same for a block of them, and a
  // call per line cost more than hashing the attachment.
  struct ParserSink final : LineSink {
    static constexpr std::size_t kBlock = 64 * 1024;
    State& state;
    std::string block;
    explicit ParserSink(State& s) : state(s) {}
    ~ParserSink() override { flush(); }
    void writeLine(const char* line, std::size_t length) override {
      if (state.inHeaders) {
        flush();
        state.processLine(line, length);
        return;
      }
      if (block.capacity() < kBlock + length) block.reserve(kBlock + length);
      block.append(line, length);
      if (block.size() >= kBlock) flush();
    }
    void flush() {
      if (block.empty()) return;
      state.processBodyLines(block.data(), block.size());
      block.clear();
    }
  };

  // What processLine does for each of the whole lines (each ending in CR LF) of a part's body
  // that hold no delimiter.
  void processBodyLines(const char* lines, std::size_t length) {
    writeTo(raw, lines, length);
    if (outerDelimiters == 0) hashLine(lines, length);
    if (current->hasSink()) decode(lines, length);
  }

  void expandPlaceholder() {
    placeholderPending = false;
    Base64Codec codec;
    codec.decode(placeholder.data(), placeholder.size());
    placeholder.clear();
    const std::size_t size = codec.dataLength();
    const std::string path = size > kPlaceholderWord
                                 ? std::string(reinterpret_cast<const char*>(codec.data()) + kPlaceholderWord, size - kPlaceholderWord)
                                 : std::string();
    if (handler) handler->placeholder(path);
    ParserSink sink(*this);
    TextEncoder encoder(sink, 76);
    const PelmoOutput_C output = encoder.asOutput();
    hook.function(hook.context, path.c_str(), output.context, output.functions);
    encoder.flush();
    sink.flush();
  }

  void processLine(const char* line, std::size_t length) {
    writeTo(raw, line, length);
    const char* begin = line;
    const char* end = line + length;
    while (begin < end && (*begin == '\r' || *begin == '\n')) ++begin;
    while (end > begin && (end[-1] == '\r' || end[-1] == '\n')) --end;
    const std::size_t trimmed = static_cast<std::size_t>(end - begin);
    if (!boundaries.empty() && trimmed >= 2 + boundaries.back().size() && begin[0] == '-' && begin[1] == '-' &&
        startsWithNoCase(begin + 2, trimmed - 2, boundaries.back().c_str())) {
      delimiter(line, length, begin + 2 + boundaries.back().size(), end);
      return;
    }
    if (outerDelimiters == 0) hashLine(line, length);
    if (inHeaders) {
      if (!holdsVisible(line, length))
        endHeaders();
      else
        headerLine(begin, end);
      return;
    }
    if (current->hasSink()) decode(line, length);
  }

  void endHeaders() {
    inHeaders = false;
    if (!handler) return;
    const auto name = current->headers.find("name");
    if (!firstPartGiven && !boundaryPending) {
      firstPartGiven = true;
      const auto charset = current->headers.find("charset");
      current->body = handler->firstPart(charset == current->headers.end() ? std::string() : charset->second);
    } else if (name != current->headers.end()) {
      const auto filename = current->headers.find("filename");
      current->body = handler->namedPart(name->second, filename == current->headers.end() ? std::string() : filename->second,
                                         outerDelimiters == 0);
    }
  }

  void delimiter(const char* line, std::size_t length, const char* after, const char* end) {
    inHeaders = true;
    if (boundaries.size() == 1) {
      ++outerDelimiters;
      if (outerDelimiters == 1) finishDigest();
    } else if (outerDelimiters == 0) {
      hashLine(line, length);
    }
    flushDecoder();
    // The first delimiter of a declared boundary ends its pending state, a closing one too.
    const bool firstOfBoundary = boundaryPending;
    boundaryPending = false;
    if (end - after >= 2 && after[0] == '-' && after[1] == '-') {
      boundaries.pop_back();
      if (current->parent) current = current->parent;
      setDecoder(Decoder::PartWriter);
      return;
    }
    parts.push_back(std::make_unique<Part>());
    Part* part = parts.back().get();
    if (firstOfBoundary) {
      part->parent = current;
      current->firstChild = part;
    } else {
      part->parent = current->parent;
      current->next = part;
    }
    current = part;
    setDecoder(Decoder::PartWriter);
  }

  void setDecoder(Decoder kind) {
    flushDecoder();
    decoder = kind;
    decoderPart = current;
    base64Bits = 0;
    base64Count = 0;
  }

  void headerLine(const char* begin, const char* end) {
    if (isWhite(static_cast<unsigned char>(*begin))) {
      parameters(begin, end);
      return;
    }
    static const char* const kHeaders[] = {"MIME-Version", "Content-Type", "Content-Transfer-Encoding",
                                           "Content-ID", "Content-Description", "Content-Disposition"};
    for (const char* name : kHeaders) {
      const std::size_t n = std::strlen(name);
      if (!startsWithNoCase(begin, static_cast<std::size_t>(end - begin), name)) continue;
      const char* valueStart = begin + n;
      const char* semicolon = static_cast<const char*>(std::memchr(valueStart, ';', static_cast<std::size_t>(end - valueStart)));
      const char* valueEnd = semicolon ? semicolon : end;
      const std::string value = trimValue(valueStart, valueEnd);
      current->headers[name] = value;
      if (std::strcmp(name, "Content-Type") == 0) {
        if (value.size() >= 9 && value.compare(value.size() - 9, 9, "signature") == 0) current->signature = true;
      } else if (std::strcmp(name, "Content-Transfer-Encoding") == 0) {
        if (value == "base64") {
          const auto partName = current->headers.find("name");
          setDecoder(partName != current->headers.end() && partName->second == "smime.p7s" ? Decoder::PassThrough
                                                                                            : Decoder::Base64);
        } else if (value == "7bit") {
          setDecoder(Decoder::PassThrough);
        }
      }
      if (semicolon) parameters(semicolon + 1, end);
      return;
    }
  }

  void parameters(const char* p, const char* end) {
    static const char* const kParameters[] = {"micalg", "protocol", "name", "filename", "charset", "boundary"};
    for (;;) {
      while (p < end && (isWhite(static_cast<unsigned char>(*p)) || *p == ';')) ++p;
      if (p >= end) return;
      const char* found = nullptr;
      for (const char* name : kParameters)
        if (startsWithNoCase(p, static_cast<std::size_t>(end - p), name)) {
          found = name;
          break;
        }
      if (!found) return;
      const char* valueStart = p + std::strlen(found);
      const bool toLineEnd = std::strcmp(found, "name") == 0 || std::strcmp(found, "filename") == 0;
      const char* valueEnd = end;
      if (!toLineEnd) {
        const char* semicolon = static_cast<const char*>(std::memchr(valueStart, ';', static_cast<std::size_t>(end - valueStart)));
        if (semicolon) valueEnd = semicolon;
      }
      const std::string value = trimValue(valueStart, valueEnd);
      current->headers[found] = value;
      if (std::strcmp(found, "micalg") == 0) {
        pendingHashName = value;
        micalg = value;
      } else if (std::strcmp(found, "boundary") == 0) {
        if (!boundaryPending || boundaries.empty()) {
          boundaries.emplace_back();
          boundaryPending = true;
        }
        boundaries.back() = value;
      }
      p = valueEnd;
    }
  }

  void decode(const char* line, std::size_t length) {
    Part* part = decoderPart ? decoderPart : current;
    if (decoder != Decoder::Base64) {
      writePart(*part, line, length);
      return;
    }
    static const auto table = [] {
      std::array<unsigned char, 256> t{};
      t.fill(64);
      const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      for (unsigned char i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
      return t;
    }();
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == '\r' || c == '\n') continue;
      const unsigned char value = table[c];
      if (value == 64) {
        // The padded last group carries one or two bytes; dropping them would cut the file.
        if (c == '=' && base64Count >= 2) {
          const unsigned bits = base64Bits << (6 * (4 - base64Count));
          decoded += static_cast<char>(bits >> 16);
          if (base64Count == 3) decoded += static_cast<char>(bits >> 8);
        }
        base64Bits = 0;
        base64Count = 0;
        break;
      }
      base64Bits = (base64Bits << 6) | value;
      if (++base64Count == 4) {
        decoded += static_cast<char>(base64Bits >> 16);
        decoded += static_cast<char>(base64Bits >> 8);
        decoded += static_cast<char>(base64Bits);
        base64Bits = 0;
        base64Count = 0;
        if (decoded.size() >= kDecodedBufferSize) flushDecoder();
      }
    }
  }

  void flushDecoder() {
    if (decoded.empty()) return;
    if (Part* part = decoderPart ? decoderPart : current) writePart(*part, decoded.data(), decoded.size());
    decoded.clear();
  }

  void writePart(Part& part, const char* data, std::size_t length) {
    writeTo(part.body, data, length);
    if (part.signature) signatureText.append(data, length);
  }

  void hashLine(const char* line, std::size_t length) {
    if (!hashSetUp) setUpHash();
    if (!hash) return;
    const char* data = line;
    std::size_t count = length;
    if (heldCount > 0) {
      // Only the two held bytes are joined with the start of the line.
      hashBytes(heldBack, static_cast<std::size_t>(heldCount));
      heldCount = 0;
    }
    if (count >= 2) {
      hashBytes(data, count - 2);
      heldBack[0] = data[count - 2];
      heldBack[1] = data[count - 1];
      heldCount = 2;
    } else {
      for (std::size_t i = 0; i < count; ++i) heldBack[heldCount++] = data[i];
    }
  }

  void hashBytes(const char* data, std::size_t length) { hash->update(data, length); }

  void setUpHash() {
    hashSetUp = true;
    const std::string name = upper(pendingHashName);
    const char* oid = nullptr;
    if (name.rfind("SHA", 0) == 0)
      oid = name == "SHA256" ? kDigests[1].oid : name == "SHA384" ? kDigests[2].oid : name == "SHA512" ? kDigests[3].oid : kDigests[0].oid;
    else if (name.rfind("RIPEMD160", 0) == 0)
      oid = kDigests[4].oid;
    if (!oid) return;
    auto own = std::make_unique<ThreadedHash>(pelmo::createHash(pelmo::OIDVector::fromDotted(oid)));
    if (own->usable()) hash = std::move(own);
  }

  void finishDigest() {
    if (digestDone) return;
    digestDone = true;
    if (!hash) return;
    digest = hash->finish();
    hash.reset();
  }
};

MimeReader::MimeReader(std::int32_t window, bool silent, std::string text1, std::string text2, std::string text3)
    : m_state(std::make_unique<State>(window, silent, std::move(text1), std::move(text2), std::move(text3))) {}

MimeReader::~MimeReader() = default;

void MimeReader::write(const char* data, std::size_t length) {
  if (!m_state->splitter) m_state->splitter = std::make_unique<MimeLineSplitter>(*m_state);
  m_state->splitter->write(data, length);
}

void MimeReader::setFileHook(void* context, FileContentFunction function) { m_state->hook = {function, context}; }
void MimeReader::setRawSink(void* object, const void* const* table) { m_state->raw = {object, table}; }
void MimeReader::setPartHandler(MimePartHandler* handler) { m_state->handler = handler; }
void MimeReader::setVerifyFunction(MimeVerifyFunction function) { m_state->verifyFunction = function; }
const std::string& MimeReader::micalg() const { return m_state->micalg; }
const std::string& MimeReader::digest() const { return m_state->digest; }
const std::string& MimeReader::signatureText() const { return m_state->signatureText; }

std::string MimeReader::digestInfo() const {
  const std::string name = upper(m_state->micalg);
  for (std::size_t i = 0; i < std::size(kDigests); ++i) {
    if (name != kDigests[i].name) continue;
    const std::string& digest = m_state->digest;
    // The digest must have the algorithm's own length (the prefix's last byte).
    if (digest.empty() || digest.size() != static_cast<unsigned char>(kDigests[i].prefix[kPrefixLengths[i] - 1])) return {};
    return std::string(kDigests[i].prefix, kPrefixLengths[i]) + digest;
  }
  return {};
}

bool MimeReader::verify(const pelmo::SeekableInput& input, std::int32_t& code) {
  if (!read(input)) return false;
  code = ask();
  return true;
}

bool MimeReader::read(const pelmo::SeekableInput& input) {
  std::string buffer(kInputPiece, '\0');
  const unsigned size = input.size();
  for (unsigned offset = 0; offset < size;) {
    const unsigned n = input.read(offset, buffer.data(), std::min<unsigned>(kInputPiece, size - offset));
    if (n == 0) return false;
    write(buffer.data(), n);
    offset += n;
  }
  m_state->flushDecoder();
  return true;
}

std::int32_t MimeReader::ask() const {
  // Without micalg, with MD5 or with an unknown name the digest would be empty or weak: such a
  // message is invalid and the connector is not asked.
  const std::string info = digestInfo();
  // A message that never reached its closing delimiter (cut, also mid-line) is invalid too.
  const bool complete = m_state->boundaries.empty() && m_state->outerDelimiters >= 2;
  if (info.empty() || !complete) return static_cast<std::int32_t>(QEM_E_VERIFY_DIGEST_FAILED);
  Base64Codec codec;
  codec.encode(info.data(), info.size());
  return m_state->verifyFunction(m_state->window, codec.text(), m_state->signatureText.c_str(), 0,
                                 m_state->silent ? 1 : 0, m_state->text1.c_str(), m_state->text2.c_str(),
                                 m_state->text3.c_str());
}

}  // namespace tenmark
