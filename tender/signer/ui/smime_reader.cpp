/*
 * Ties the general MIME reader to the open package and turns a verification code into one of three
 * signature states. While a message is parsed, readPackageEntry supplies the bytes behind each
 * placeholder and SignatureCollector gathers the text and the covered names. The SMimeReader
 * constructor installs the hook and any override of the verify function, so an override must be
 * set before the reader is built.
 */
#include "tender/signer/ui/smime_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include "platform/contract/result_codes.h"
#include "platform/os/folders.h"
#include "tender/signer/model/package/tenmark_file.h"

namespace tenmark {

namespace {

MimeVerifyFunction& verifyOverride() {
  static MimeVerifyFunction function = nullptr;
  return function;
}

void appendLocal8Bit(void* context, const char* data, int length) {
  if (length > 0) static_cast<QString*>(context)->append(QString::fromLocal8Bit(data, length));
}
const void* const kTextSinkTable[] = {reinterpret_cast<const void*>(&appendLocal8Bit)};

}  // namespace

QString verificationProtocolFolder() {
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) documents = QDir::homePath();
  // The documents folder is made first, which leaves only the last folder for the 0700 call. The
  // path is returned even if making it failed.
  const QString folder = QFileInfo(documents + "/VerificationProtocols").absoluteFilePath();
  // Protocols name the bidder's documents and signers: private to the user.
  if (!QFileInfo::exists(folder) && QDir().mkpath(documents))
    platform::MakeDirectories(QFile::encodeName(folder).toStdString(), 0700);
  return folder;
}

void readPackageEntry(void* operation, const char* path, void* sinkObject, const void* const* sinkTable) {
  // One buffer for the checks of a run: a fresh one per document of many megabytes spent more
  // time mapping and clearing its pages than reading it.
  thread_local QByteArray shared;
  // Guards against a nested call on the same thread while the sink is still being fed from the
  // shared buffer; such a call uses its own buffer instead of overwriting those bytes.
  thread_local bool sharedInUse = false;
  QByteArray own;
  const bool useShared = !sharedInUse;
  QByteArray& bytes = useShared ? shared : own;
  // Clears the flag on every way out, but only for the call that took the buffer, so a nested call
  // cannot release it early.
  struct Hold {
    bool& inUse;
    bool held;
    ~Hold() {
      if (held) inUse = false;
    }
  } hold{sharedInUse, useShared};
  sharedInUse = true;
  if (!TenMarkFile::instance().readFile(static_cast<ALock*>(operation), path, bytes, false)) return;
  if (bytes.isEmpty() || !sinkTable || !sinkTable[0]) return;
  const auto write = reinterpret_cast<PelmoWriteFn>(sinkTable[0]);
  // The write function takes an int length, so large entries go out in pieces: 2.5 MiB becomes two
  // writes of 1 MiB and one of 0.5 MiB.
  constexpr qsizetype kPiece = 1 << 20;
  for (qsizetype at = 0; at < bytes.size(); at += kPiece)
    write(sinkObject, bytes.constData() + at, static_cast<int>(std::min(kPiece, bytes.size() - at)));
}

SMimeReader::SMimeReader(ALock* operation, std::int32_t window, bool silent, const std::string& text1,
                         const std::string& text2)
    : MimeReader(window, silent, text1, text2, verificationProtocolFolder().toLocal8Bit().toStdString()) {
  setFileHook(operation, &readPackageEntry);
  if (MimeVerifyFunction function = verifyOverride()) setVerifyFunction(function);
}

void SMimeReader::useVerifyFunction(MimeVerifyFunction function) { verifyOverride() = function; }

int SMimeReader::stateOfCode(bool read, std::int32_t code) {
  if (!read) return kSignatureInvalid;
  const auto status = static_cast<DWORD>(code);
  // Code 1 is valid, 0xC0000001 invalid, and 0x80000001 undetermined, as its top bits are 10.
  if (CqemSucceeded(status) && (status & 0xC0000000u) == 0) return kSignatureValid;
  if ((status & 0xC0000000u) == 0xC0000000u) return kSignatureInvalid;
  return kSignatureUndetermined;
}

int SMimeReader::verifyState(const pelmo::SeekableInput& input) {
  m_code = 0;
  const bool read = verify(input, m_code);
  return stateOfCode(read, m_code);
}

PelmoOutput_C SignatureCollector::firstPart(const std::string&) { return {m_text, kTextSinkTable}; }

PelmoOutput_C SignatureCollector::namedPart(const std::string& name, const std::string&, bool inSignedEntity) {
  // Cleared for parts outside the signed entity, so that their placeholder is not written over the
  // last signed file's name.
  m_expectPlaceholder = inSignedEntity;
  if (inSignedEntity) {
    printedNames.push_back(QString::fromLocal8Bit(name.c_str()));
    entryNames.emplace_back();
  }
  return {nullptr, nullptr};
}

void SignatureCollector::placeholder(const std::string& path) {
  if (!m_expectPlaceholder || entryNames.empty()) return;
  entryNames.back() = QString::fromLocal8Bit(path.c_str());
  m_expectPlaceholder = false;
}

}  // namespace tenmark
