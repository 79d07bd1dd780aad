// The S/MIME reader through which signature entries are verified: the message's placeholders are
// filled from the package, and the verification reports go to the user's protocol folder. The
// signature item's handler collects what the message covers.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "tender/libs/util/input.h"
#include "tender/signer/lib/mime/mime_reader.h"
#include "tender/signer/model/operation_record.h"

namespace tenmark {

// Signature states: 1 valid, 2 invalid, 3 undetermined.
inline constexpr int kSignatureValid = 1;
inline constexpr int kSignatureInvalid = 2;
inline constexpr int kSignatureUndetermined = 3;

// "VerificationProtocols" in the user's documents folder, made 0700 when missing.
QString verificationProtocolFolder();

// The file-content hook over the open package: a placeholder's path is read as a package entry
// (no error shown); an entry that cannot be read gives no bytes. The context is the operation.
void readPackageEntry(void* operation, const char* path, void* sinkObject, const void* const* sinkTable);

class SMimeReader : public MimeReader {
 public:
  SMimeReader(ALock* operation, std::int32_t window, bool silent, const std::string& text1,
              const std::string& text2);

  // The state of the message on the input: 1 only for a success code of the verification
  // (greater than 0, class 00); 2 for an input that cannot be read or an error code (top bits
  // 11); 3 otherwise (0, warnings, and 0x80004005 when no connector answered).
  int verifyState(const pelmo::SeekableInput& input);
  static int stateOfCode(bool read, std::int32_t code);
  std::int32_t lastCode() const { return m_code; }

  // The verification every reader uses from now on; null restores the connector's. For tests.
  static void useVerifyFunction(MimeVerifyFunction function);

 private:
  std::int32_t m_code = 0;
};

// Collects the verification text and, per attached file of the signed entity, its printed name
// and its package path (empty for an attachment that carried its own content).
class SignatureCollector final : public MimePartHandler {
 public:
  explicit SignatureCollector(QString* text) : m_text(text) {}
  PelmoOutput_C firstPart(const std::string& charset) override;
  PelmoOutput_C namedPart(const std::string& name, const std::string& filename, bool inSignedEntity) override;
  void placeholder(const std::string& path) override;

  std::vector<QString> entryNames;
  std::vector<QString> printedNames;

 private:
  QString* m_text;
  bool m_expectPlaceholder = false;
};

}  // namespace tenmark
