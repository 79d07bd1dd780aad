// Jobs 0x2006 and 0x2101, run by the connector with files of its own: the document handed over
// as data is signed (a PDF through pdfsealer and the kernel's SignFile, anything else with a
// detached or attached PKCS#7 from the kernel) and read back in pieces; a signature over such a
// document is verified (a PDF split first).
#pragma once

#include <string>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

struct CqemConnectorState;

class CqemPdfSignFlow {
 public:
  // Decodes the base64 text and appends it to the input file, made in the temporary folder at
  // the first call: 0x21000001, 0xE100FFFC for an empty or undecodable text, else the write's.
  DWORD AppendInputData(const CqemString& base64);
  // The signature to verify: appended to the input file's name + ".p7s".
  DWORD SetSignatureData(const CqemString& base64);
  void SetFormat(DWORD format) noexcept { m_dwFormat = format; }
  // The next at most 1024 bytes of the output as base64: 0x21000001, 0xE100FFF2 when none are
  // left, 0xE100FFFC without an output file.
  DWORD ReadOutput(CqemString& out);
  DWORD Sign(CqemConnectorState& state);
  DWORD Verify();
  // Deletes the input, signature and output files and forgets them.
  void Reset() noexcept;

 private:
  DWORD RunVerifyJob(const std::string& data, const std::string& signature);

  DWORD m_dwFormat = 0;
  std::string m_input;
  std::string m_signature;
  std::string m_output;
  DWORD m_dwReadPosition = 0;
};

CqemPdfSignFlow& CqemThePdfSignFlow();
