// CqemPdfBatchSign: the settings of a batch run of PDF signing: the three folders, the chosen
// token container, the named signature variables and the last hex placeholder file. The plain
// exports and the module job steps share one process-wide object (BatchSigner()); the Java
// interface keeps one per Java object. One thread at a time.
#pragma once

#include <string>

#include "pdf/syntax/named_props.h"
#include "platform/os/types.h"

class CqemPdfBatchSign {
 public:
  // Receives the failures of the list operations, one per document or folder.
  class ErrorHandler {
   public:
    virtual ~ErrorHandler() = default;
    // code: 2 document not processed, 3 prepared document missing, 6 input, 7 temporary, 8
    // output folder missing, 11 a signature larger than the room its document reserves; text:
    // the document's name or the folder (may be empty).
    virtual void ReportError(int code, const std::string& text) = 0;
  };

  // The error codes of the list operations.
  static constexpr int kErrorDocument = 2;
  static constexpr int kErrorPreparedMissing = 3;
  static constexpr int kErrorInputFolder = 6;
  static constexpr int kErrorTempFolder = 7;
  static constexpr int kErrorOutputFolder = 8;
  static constexpr int kErrorSignatureTooLarge = 11;

  CqemPdfBatchSign() = default;
  CqemPdfBatchSign(const CqemPdfBatchSign&) = delete;
  CqemPdfBatchSign& operator=(const CqemPdfBatchSign&) = delete;

  // A null folder is stored as the empty text. True.
  bool SetInputDir(const char* folder);
  bool SetTempDir(const char* folder);
  bool SetOutputDir(const char* folder);
  // CqemNamedProps::Set: a null name changes nothing; a null value empties an existing
  // variable and adds none.
  void SetVariable(const char* name, const char* value);
  // The Base64 certificate's texts fill every empty signer-certificate variable (SIGNERNAME,
  // SUBSERIAL, EMAIL, SERIAL, ISSUER, CERTDESCR, ISSUEREMAIL); a text that is no certificate
  // changes nothing.
  void SetSignerCertificate(const char* base64);
  // Empties the password, the folders and the token container and drops every variable; the
  // hex file name stays.
  void Reset();
  // The application's token choice: its container on success, else the empty text.
  const std::string& SelectToken();
  // InstallDir (REG_SZ, not empty) of HKEY_LOCAL_MACHINE\Software\Quillbox: 0x21000001, else
  // 0xE100FFFC with out untouched.
  DWORD GetInstallDir(std::string& out) const;
  // The hash signed through the job server (RunSignHashJob) with the chosen token container.
  DWORD StartSignature(const char* name, const char* data, DWORD length, bool dialogs, LONG format);

  // The documents of the input folder prepared into the temporary folder (N.tmp, N.tmp.idx);
  // the names end at the first null. True when every one was prepared.
  bool PrepareDocuments(const char* const* names, ErrorHandler& errors);
  // Each prepared document and its signature (N.tmp.p7s) joined into the output folder. True
  // when every one was signed.
  bool EncodeDocuments(const char* const* names, ErrorHandler& errors);
  bool EncodeDocument(const char* name);
  // A new hex placeholder file in the temporary folder (a null or empty name): its name, kept;
  // else (or when it cannot be written) the empty text.
  std::string CreateHexFile(const char* name);

  const std::string& GetPassword() const { return m_password; }
  const std::string& GetInputDir() const { return m_inputDir; }
  const std::string& GetTempDir() const { return m_tempDir; }
  const std::string& GetOutputDir() const { return m_outputDir; }
  const std::string& GetTokenContainer() const { return m_tokenContainer; }
  const std::string& GetHexFileName() const { return m_hexFileName; }
  void SetHexFileName(const std::string& name) { m_hexFileName = name; }
  CqemNamedProps& Variables() { return m_variables; }
  std::string GetVariable(const char* name) const { return m_variables.Get(name); }

 private:
  std::string m_password;
  std::string m_inputDir;
  std::string m_tempDir;
  std::string m_outputDir;
  std::string m_tokenContainer;
  std::string m_hexFileName;
  CqemNamedProps m_variables;
};

// The listener of the module's own embed step: the message is composed and dropped.
class CqemTestErrorHandler final : public CqemPdfBatchSign::ErrorHandler {
 public:
  void ReportError(int code, const std::string& text) override;
  const std::string& LastMessage() const { return m_lastMessage; }

 private:
  std::string m_lastMessage;
};
