// The writer of the signed-bid message: S/MIME multipart/signed whose first part holds a text
// and the bid documents, and whose second part is the detached PKCS#7 signature smime.p7s,
// made on the signature card through the connector. The stored message holds one placeholder
// line per file; the signature covers the real contents, which go to the data-to-sign file.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/pelmo_c.h"
#include "tender/signer/lib/mime/file_content_hook.h"

namespace tenmark {

class MimeWriter {
 public:
  // The data-to-sign file in a private folder (0700) of its own, removed with the writer.
  MimeWriter();
  // The data-to-sign file is prefix + "smime" (prefix: the caller's private working folder
  // with its separator), its signature prefix + "smime.p7s".
  MimeWriter(const std::string& prefix, std::int32_t parentWindow);
  ~MimeWriter();
  MimeWriter(const MimeWriter&) = delete;
  MimeWriter& operator=(const MimeWriter&) = delete;

  void setOutput(void* sinkObject, const void* const* sinkTable) { m_output = {sinkObject, sinkTable}; }
  // An empty charset gives "iso-8859-1"; line ends become CR LF, bare CRs are dropped.
  void setText(const pelmo::ByteString& text, const pelmo::ByteString& charset);
  void setSender(const pelmo::ByteString& name, const pelmo::ByteString& address);
  void setSubject(const pelmo::ByteString& subject) { m_subject = subject; }
  void setFileHook(FileContentHook hook) { m_hook = hook; }
  // The document the kernel's signature request names for the data-to-sign file (the bid's
  // package); empty: the request shows the file's path.
  void setShownName(std::string name) { m_shownName = std::move(name); }

  // False without an output, without a hook (the headers are then written), or for a display
  // name that holds CR, LF or '"' (nothing written).
  bool addFile(const pelmo::ByteString& name, const pelmo::ByteString& path);
  // Signs and emits the message in one write: QEM_S_OK, or the signing call's failure code (nothing
  // emitted). The data-to-sign file and the signature are deleted either way. Once.
  std::int32_t finish();

  const std::vector<unsigned char>& signerCertificate() const { return m_certificate; }
  const std::string& dataToSignPath() const { return m_dataToSignPath; }

 private:
  void writeHead(bool withFiles);
  void toBoth(const std::string& line);
  void toMessage(const std::string& line) { m_message += line; m_message += "\r\n"; }
  void removeSignedFiles();

  PelmoOutput_C m_output{nullptr, nullptr};
  pelmo::ByteString m_senderName, m_senderAddress, m_subject;
  pelmo::ByteString m_text;
  pelmo::ByteString m_charset{"iso-8859-1"};
  std::vector<std::string> m_boundaries;
  FileContentHook m_hook;
  std::string m_privateFolder;
  std::string m_dataToSignPath;
  std::string m_shownName;
  std::ofstream m_dataToSign;
  std::string m_message;
  std::int32_t m_window = 0;
  std::vector<unsigned char> m_certificate;
  bool m_headWritten = false;
  bool m_finished = false;
};

// "SHA1", "SHA256", "SHA384", "SHA512", "RIPEMD160" for the digest algorithm of a PKCS#7
// SignedData (DER); "" for any other or for no document.
std::string signedDataDigestName(const std::vector<unsigned char>& der);

}  // namespace tenmark
