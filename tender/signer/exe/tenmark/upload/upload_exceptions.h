// The two failures of the upload adapter: the transport's or SOAP runtime's, and the service's refusal.
#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

namespace tenmark {

// Fields shared by both failures; what() gives the message as Latin-1 text.
class UploadFailure : public std::exception {
 public:
  UploadFailure(int code, const QString& message, const QString& detail)
      : code(code), message(message), detail(detail), m_what(message.toLatin1()) {}
  const char* what() const noexcept override { return m_what.constData(); }

  int code;
  QString message;
  QString detail;

 private:
  QByteArray m_what;
};

}  // namespace tenmark

// The SOAP runtime's error number (29 transport failure, 10 cancelled, 407 proxy
// authentication, others faults and HTTP statuses) with the fault string and detail.
class SoapException : public tenmark::UploadFailure {
 public:
  using UploadFailure::UploadFailure;
};

namespace upload {

// The service's status code with its codeText (message) and message (detail).
class UploadException : public tenmark::UploadFailure {
 public:
  using UploadFailure::UploadFailure;
};

}  // namespace upload
