// CqemPdfJob: the record of one module job of pdfsealer (prepare, embed, or both in turn), kept
// in the process's handle table from SetJob to CloseJob: only its token crosses the module
// contract, so a stale or foreign handle is answered, never dereferenced.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/ole_types.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"

// The bytes with the last occurrence of the name's octal-escaped form (Ä ä Ö ö Ü ü ß as \304
// and so on, code page 1252) replaced by the plain name and blanks: the length stays. The
// bytes as they are when the name holds none of those letters or its escaped form is absent.
std::string EscapeUmlauts(const std::string& bytes, const std::string& name);

class CqemPdfJob final : public platform::HandleObject {
 public:
  explicit CqemPdfJob(DWORD jobType) : jobType(jobType) {}
  // Removes a temporary folder the job made itself, with what is left in it.
  ~CqemPdfJob() override;
  CqemPdfJob(const CqemPdfJob&) = delete;
  CqemPdfJob& operator=(const CqemPdfJob&) = delete;

  // SetData of a named variable (BSTR data id): 0x21000001, 0xE100FFFC for an unknown name.
  DWORD SetNamed(const std::string& name, const VARIANT& value);
  // SetData of a numeric data id: 0x21000001; 0xE100FFFE for a prepare job that is not live,
  // 0xE100FFF0 for an id not accepted.
  DWORD SetNumeric(DWORD id, const VARIANT& value);
  // GetData of a numeric data id: the field (empty: 0, value untouched), else 0xE100FFFC.
  DWORD GetNumeric(DWORD id, VARIANT* value) const;

  // The steps (prepare_step.cpp, embed_step.cpp): 0x21000001 or a failure code.
  DWORD Prepare();
  DWORD Embed();
  // The kit road of the embed step: the signature file inserted into the data file's bytes,
  // written over the input file: 0x21000001; with the input as it was, qem::pdf::kErrorSignatureTooLarge
  // for a signature larger than the room the data file reserves, else 0xE100FFFF.
  DWORD EmbedSignatureFile();
  // The signer choice through the job server (server_jobs.cpp): the choice's result, or
  // 0xE100FFFF when the job holds a token container already or there is no job server.
  DWORD ChooseSigner();
  // Deletes the job's own temporary folder (recursively, only what the job made) and forgets it.
  void DeleteOwnTempFolder() noexcept;

  // The record (its fields in the order of the module's job record).
  DWORD jobType;
  DWORD ownerWindow = 0;
  std::string inputFolder;
  std::string tempFolder;
  bool ownTempFolder = false;
  std::string outputFolder;
  std::string inputFileName;
  std::string inputFileHash;
  std::string outputFile;
  std::string reservedResult;  // never written
  std::string creationMode;
  std::string tokenContainer;
  std::string signerCertificate;
  std::string subFilter = "adbe.pkcs7.detached";
  std::string dataToSign;  // bytes
  LONG page = 0;
  LONG top = 0;
  LONG left = 0;
  LONG width = 0;
  LONG height = 0;
  LONG prepareJob = 0;  // handle of the prepare job of an embed job
  // Files the module wrote into its own temporary folder (deleted with it).
  std::vector<std::string> ownFiles;
};
