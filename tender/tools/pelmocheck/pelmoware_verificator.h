// The check of an installation folder: the detached signature beside every program file
// (name + ".pcheck", DER PKCS#7 signedData) against the maker's built-in certificate, one
// result per file and an overall status.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <QDir>
#include <QString>

#include "tender/libs/util/pelmo_c.h"

namespace pelmocheck {

// Result codes of one file.
enum FileResult { kFileOk = 0, kSignatureError = 2, kForeignSigner = 3, kFileNotFound = 4, kSignatureNotFound = 5 };
// Overall status.
enum CheckStatus { kStatusNone = 0, kStatusOk = 1, kStatusProblems = 6, kStatusCritical = 7 };

struct CheckResult {
  QString fileName;
  QString resultText;
  QString version;
  bool ok = false;
};

// The maker's certificate built into the program (an empty handle when it cannot be parsed).
const CertHandle& makerCertificate();

// One of the result codes for the file at path.
int checkFileSignature(const std::string& path);
// The digest of the file under the algorithm; false (digest empty) when the file cannot be read.
// An algorithm the hash library does not know leaves the digest empty.
bool hashFile(const std::string& path, PelmoOid_C algorithm, std::vector<unsigned char>& digest);
// The file's version record as "a.b.c.d"; "" when it has none.
QString fileVersionText(const std::string& path);

class PelmowareVerificator {
 public:
  virtual ~PelmowareVerificator() = default;

  void check(const QDir& folder);
  const std::vector<CheckResult>& results() const { return m_results; }
  int status() const { return m_status; }

  // The files that must be there, as Windows names them.
  static const std::vector<std::string>& requiredFiles();

 private:
  void checkOnce(const QDir& folder, const QString& name);
  CheckResult makeResult(const QDir& folder, const QString& listedName, const QString& relativePath, bool critical);

  std::vector<CheckResult> m_results;
  int m_status = kStatusNone;
  bool m_requiredPhase = false;
  bool m_criticalFailed = false;
  bool m_nonCriticalFailed = false;
  std::set<QString> m_checked;
};

}  // namespace pelmocheck
