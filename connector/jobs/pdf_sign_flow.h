// Jobs 0x2006 and 0x2101, run by the connector with files of its own: the document handed over
// as data is signed (a PDF through pdfsealer and the kernel's SignFile, anything else with a
// detached or attached PKCS#7 from the kernel) and read back in pieces; a signature over such a
// document is verified (a PDF split first).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/automation/ole_types.h"
#include "platform/automation/owned_variant.h"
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
  // The key container of job 0x2006: the document is signed with it, without the certificate
  // choice (a PDF takes the signer's name from the container's certificate).
  void SetContainer(const CqemString& container) { m_container = container; }
  // An item the flow hands on to the kernel job it runs (the signed and unsigned attributes
  // and the parent window to SignFile, the report items and the data digest to VerifyFile):
  // kept until Reset, a later value replacing an earlier one.
  DWORD KeepItem(DWORD id, const VARIANT& value);
  // The SHA-1 DigestInfos (base64) the data and the separate signature of job 0x2101 must
  // have: a verification of other bytes answers 0xE100F003 (the shown data is not the file).
  void SetInputDigest(const CqemString& base64) { m_inputDigest = base64; }
  void SetSignatureDigest(const CqemString& base64) { m_signatureDigest = base64; }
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
  // Names (and makes) the input file in the temporary folder once; false when it cannot.
  bool EnsureInputFile();
  DWORD RunVerifyJob(const std::string& data, const std::string& signature);
  // 0x21000001 when the given digests match the input and signature files (none given: no check).
  DWORD CheckDigests() const;

  struct SignatureResult {
    DWORD status = 0;
    std::string text;
  };

  DWORD m_dwFormat = 0;
  CqemString m_container;
  CqemString m_inputDigest;
  CqemString m_signatureDigest;
  std::map<DWORD, platform::OwnedVariant> m_items;
  std::vector<SignatureResult> m_results;
  DWORD m_dwOverall = 0;
  std::string m_input;
  std::string m_signature;
  std::string m_output;
  DWORD m_dwReadPosition = 0;
};

CqemPdfSignFlow& CqemThePdfSignFlow();
