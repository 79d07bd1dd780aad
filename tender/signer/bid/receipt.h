// The tendering service's receipt: an S/MIME multipart/signed message whose first part holds the
// receipt text, an armoured time-stamp token over the handed-in file and the file's name, and
// whose second part is the service's signature over the first part.
#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <stdexcept>
#include <string>

#include "tender/libs/util/pelmo_c.h"

class QIODevice;

namespace tenmark::io {

class IOException : public std::runtime_error {
 public:
  explicit IOException(const QString& message) : std::runtime_error(message.toLocal8Bit().toStdString()) {}
};

class FormatException : public IOException {
 public:
  using IOException::IOException;
};

}  // namespace tenmark::io

namespace tenmark {

class SmimeMessage {
 public:
  // Throws io::IOException when the device cannot be read, io::FormatException when its first
  // lines name no multipart/signed content.
  explicit SmimeMessage(QIODevice& device);
  virtual ~SmimeMessage() = default;

  // Piece i of the text split at the delimiter, empty pieces dropped; null when there is none.
  QString part(int i) const;

  QString text;
  QString delimiter;

 protected:
  SmimeMessage() = default;
  void readText(QIODevice& device);
};

// What the time-stamp token says about the receipted file.
struct StampCheck {
  bool read = false;         // the token is a time-stamp token the library reads
  bool hashMatches = false;  // its imprint is the file's hash and its signer checks out
  DateTime time{};
  QString signer;
};

// The token (DER: a response or the bare token) against the file as it is now.
StampCheck checkStampToken(const QByteArray& der, const QString& filePath);

class Receipt : public SmimeMessage {
 public:
  // Reads the receipt; a relative file name in it is resolved against folder. Throws
  // io::IOException ("Internal I/O error.", "File not found:\n<path>") and io::FormatException
  // ("Source damaged or not a receipt.").
  Receipt(QIODevice& device, const QString& folder);

  const QString& message() const { return m_message; }
  const QFileInfo& fileInfo() const { return m_fileInfo; }
  // The armoured token and the service's signature, as Base64 text.
  const QString& token() const { return m_token; }
  const QString& signatureBody() const { return m_signatureBody; }

  // Checks the token against the receipted file as it is now.
  StampCheck checkStamp() const;
  // Checks the service's signature over the first part (stripped of white space).
  bool checkSignature() const;

 private:
  QString m_message;
  QString m_token;
  QString m_fileName;
  QString m_signatureBody;
  QFileInfo m_fileInfo;
};

// True when the DigestInfo (DER) holds exactly the message digest, for the named algorithm
// ("SHA1", "RIPEMD160", "SHA256", "SHA384", "SHA512", "MD5"); false for any other.
bool hashMatches(const QByteArray& digestInfo, const QString& algorithm, const QByteArray& messageDigest);

}  // namespace tenmark
