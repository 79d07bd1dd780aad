// The streaming reader of signed-bid messages: parts and their headers, the part handler's
// sinks, the placeholders expanded through the file-content hook, the digest of the signed
// entity computed on the fly, and the verification of the detached signature through the
// connector bridge. Neither the message nor an attachment is ever held whole.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tender/libs/util/input.h"
#include "tender/libs/util/pelmo_c.h"
#include "tender/signer/lib/mime/file_content_hook.h"

namespace tenmark {

class MimePartHandler {
 public:
  virtual ~MimePartHandler() = default;
  // The body sink of the first leaf part ({null, null}: none).
  virtual PelmoOutput_C firstPart(const std::string& charset) = 0;
  // The body sink of a later part with a "name" parameter.
  virtual PelmoOutput_C namedPart(const std::string& name, const std::string& filename, bool inSignedEntity) = 0;
  // Told before a placeholder is expanded.
  virtual void placeholder(const std::string& path) = 0;
};

// The connector bridge's verification, as PKAVR_verifySignature.
using MimeVerifyFunction = std::int32_t (*)(std::int32_t window, const char* digestInfo, const char* signature,
                                            std::int32_t unused, std::int32_t silent, const char* text1,
                                            const char* text2, const char* text3);

class MimeReader {
 public:
  // window, silent and the three report texts go unchanged to the verification.
  MimeReader(std::int32_t window, bool silent, std::string text1, std::string text2, std::string text3);
  ~MimeReader();
  MimeReader(const MimeReader&) = delete;
  MimeReader& operator=(const MimeReader&) = delete;

  void write(const char* data, std::size_t length);
  void setFileHook(void* context, FileContentFunction function);
  void setRawSink(void* object, const void* const* table);
  void setPartHandler(MimePartHandler* handler);
  // Replaces PKAVR_verifySignature (a test counts the calls through it).
  void setVerifyFunction(MimeVerifyFunction function);

  // Reads the whole input, then verifies: false when the input cannot be read.
  bool verify(const pelmo::SeekableInput& input, std::int32_t& code);
  // verify in two halves, so that the connector's question can be asked on another thread while
  // the caller reads the next message: read takes the whole input (false when it cannot be
  // read); ask, after a read that gave true, gives the verification's code and touches nothing
  // of the reader but what read left (QEM_E_VERIFY_DIGEST_FAILED without a connector call).
  bool read(const pelmo::SeekableInput& input);
  std::int32_t ask() const;

  // What the reading found: the micalg text, the digest (empty until the signed entity ended)
  // and the signature part's text.
  const std::string& micalg() const;
  const std::string& digest() const;
  const std::string& signatureText() const;
  // The DigestInfo (DER) of the digest, empty when the micalg names no usable digest.
  std::string digestInfo() const;

  struct State;

 private:
  std::unique_ptr<State> m_state;
};

}  // namespace tenmark
