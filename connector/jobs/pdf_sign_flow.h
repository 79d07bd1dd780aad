// Jobs 0x2006 and 0x2101, run by the connector with files of its own: the document handed over
// as data is signed (a PDF through pdfsealer and the kernel's SignFile, anything else with a
// detached or attached PKCS#7 from the kernel) and read back in pieces; a signature over such a
// document is verified (a PDF split first).
#pragma once

#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/automation/ole_types.h"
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
  // A PDF: every signature of its form verified over its own ranges (count, each one's word and
  // text, the worst as the answer); a signature whose ranges do not describe the file, or
  // after which the document was changed beyond what it permits, is not valid.
  DWORD Verify();
  // The last verification's items: the count (0x80002002), the overall word (0x80002004), and
  // per signature (base + index, the earliest signed first) the word (0x800022F0) and the
  // text (0x80002240). 0xE100FFFC for any other item.
  DWORD ReadResult(DWORD dataId, VARIANT* out) const;
  // Deletes the input, signature and output files and forgets them.
  void Reset() noexcept;

 private:
  DWORD RunVerifyJob(const std::string& data, const std::string& signature);

  struct SignatureResult {
    DWORD status = 0;
    std::string text;
  };

  DWORD m_dwFormat = 0;
  std::vector<SignatureResult> m_results;
  DWORD m_dwOverall = 0;
  std::string m_input;
  std::string m_signature;
  std::string m_output;
  DWORD m_dwReadPosition = 0;
};

CqemPdfSignFlow& CqemThePdfSignFlow();
