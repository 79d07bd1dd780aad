/*
 * Builds a signed message in two parallel copies: m_message collects the text to emit, with one
 * Base64 placeholder line per file, while the data-to-sign file receives the same signed part with
 * the real file contents. The first addFile, or else finish, writes the head, so sender, subject
 * and text must be set before that. finish then closes the parts, has the file signed, appends the
 * signature and hands m_message to the output. Lines of the signed part go through toBoth; the
 * outer head, the outer delimiters and the signature part go through toMessage alone.
 */
#include "tender/signer/lib/mime/mime_writer.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <system_error>

#include "platform/contract/result_codes.h"
#include "platform/os/win_errors.h"
#include "tender/libs/asn/asn_decoder.h"
#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/card/pkavr_signer.h"
#include "tender/libs/util/console.h"
#include "tender/signer/lib/mime/text_encoder.h"
#include "tender/signer/lib/util/base64_codec.h"

namespace tenmark {

namespace {

// Neither boundary is a prefix of the other, so a delimiter of one level cannot pass for one of
// the other level, even where only the start of a line is compared.
constexpr const char* kOuterBoundary = "NextPart_00_1244128";
constexpr const char* kInnerBoundary = "NextPart_00_1243720";
constexpr std::size_t kSignatureLineLength = 76;

// The encoder's lines into the data-to-sign file.
class FileLineSink final : public LineSink {
 public:
  explicit FileLineSink(std::ofstream& file) : m_file(file) {}
  // Adds no line end of its own: whatever separates the lines in the signed bytes must already be
  // in data.
  void writeLine(const char* data, std::size_t length) override { m_file.write(data, static_cast<std::streamsize>(length)); }

 private:
  std::ofstream& m_file;
};

bool holdsHeaderBreak(const pelmo::ByteString& name) {
  for (unsigned char c : name)
    if (c == '\r' || c == '\n' || c == '"') return true;
  return false;
}

std::string text(const pelmo::ByteString& bytes) { return bytes.toStdString(); }

// One TLV of DER at p (definite lengths only); false when it does not fit.
bool readTlv(const unsigned char*& p, const unsigned char* end, unsigned char& tag, const unsigned char*& content,
             std::size_t& length) {
  if (end - p < 2) return false;
  tag = *p++;
  std::size_t n = *p++;
  // Long form: the low seven bits count the length bytes that follow, so 82 01 0A gives count 2
  // and n = 0x010A = 266. A count of 0 is the indefinite form and is refused; at most 4 bytes keep
  // n within 32 bits.
  if (n & 0x80) {
    const int count = n & 0x7F;
    if (count == 0 || count > 4 || end - p < count) return false;
    n = 0;
    for (int i = 0; i < count; ++i) n = (n << 8) | *p++;
  }
  // Compares n with the bytes left instead of computing p + n first, which could point beyond the
  // buffer.
  if (static_cast<std::size_t>(end - p) < n) return false;
  content = p;
  length = n;
  p += n;
  return true;
}

}  // namespace

// Each readTlv moves p behind the element it read, so another call reads the next sibling. Setting
// p and end to the content descends a level and keeps the following reads inside that parent. Of
// the digestAlgorithms set only the first entry is looked at.
std::string signedDataDigestName(const std::vector<unsigned char>& der) {
  // ContentInfo { OID, [0] { SignedData { version, digestAlgorithms SET { AlgorithmIdentifier { OID ...
  const unsigned char* p = der.data();
  const unsigned char* end = p + der.size();
  unsigned char tag = 0;
  const unsigned char* content = nullptr;
  std::size_t length = 0;
  if (!readTlv(p, end, tag, content, length) || tag != 0x30) return {};
  p = content, end = content + length;
  if (!readTlv(p, end, tag, content, length) || tag != 0x06) return {};
  if (!readTlv(p, end, tag, content, length) || tag != 0xA0) return {};
  p = content, end = content + length;
  if (!readTlv(p, end, tag, content, length) || tag != 0x30) return {};
  p = content, end = content + length;
  if (!readTlv(p, end, tag, content, length) || tag != 0x02) return {};
  if (!readTlv(p, end, tag, content, length) || tag != 0x31) return {};
  p = content, end = content + length;
  if (!readTlv(p, end, tag, content, length) || tag != 0x30) return {};
  p = content, end = content + length;
  if (!readTlv(p, end, tag, content, length) || tag != 0x06) return {};
  pelmo::OIDVector oid;
  if (!oid.decode(content, static_cast<unsigned>(length))) return {};
  return pelmo::digestAlgorithmName(oid);
}

MimeWriter::MimeWriter() {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "tenmark-mime-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards. If it
  // fails, both paths stay empty.
  if (mkdtemp(pattern.data())) {
    m_privateFolder = pattern;
    m_dataToSignPath = m_privateFolder + "/smime.data2sign";
  }
}

MimeWriter::MimeWriter(const std::string& prefix, std::int32_t parentWindow)
    : m_dataToSignPath(prefix + "smime"), m_window(parentWindow) {}

// Closes the stream before its file is deleted. m_privateFolder is set only by the default
// constructor; with a prefix the folder belongs to the caller and only the two files go. The
// error_code overload keeps a file system error from throwing out of the destructor.
MimeWriter::~MimeWriter() {
  m_dataToSign.close();
  removeSignedFiles();
  if (!m_privateFolder.empty()) {
    std::error_code error;
    std::filesystem::remove_all(m_privateFolder, error);
  }
}

void MimeWriter::setText(const pelmo::ByteString& value, const pelmo::ByteString& charset) {
  m_charset = charset.empty() ? pelmo::ByteString("iso-8859-1") : charset;
  m_text.clear();
  // Dropping every CR and adding one before each LF gives the same result for both line end
  // styles: "a\r\nb\nc" becomes "a\r\nb\r\nc".
  for (unsigned char c : value) {
    if (c == '\r') continue;
    if (c == '\n') m_text += '\r';
    m_text += static_cast<char>(c);
  }
}

void MimeWriter::setSender(const pelmo::ByteString& name, const pelmo::ByteString& address) {
  m_senderName = name;
  m_senderAddress = address;
}

// The signature holds only if both copies agree byte for byte here, so a line of the signed part
// written with toMessage alone would break verification.
void MimeWriter::toBoth(const std::string& line) {
  toMessage(line);
  m_dataToSign << line << "\r\n";
}

void MimeWriter::writeHead(bool withFiles) {
  // The first caller decides the form: after an addFile, the writeHead(false) in finish does
  // nothing.
  if (m_headWritten) return;
  m_headWritten = true;
  if (!m_dataToSignPath.empty()) m_dataToSign.open(m_dataToSignPath, std::ios::binary | std::ios::trunc);
  if (!m_dataToSign.is_open()) m_dataToSign.setstate(std::ios::failbit);
  if (!m_senderName.empty() || !m_senderAddress.empty())
    toMessage("from: \"" + text(m_senderName) + "\" <" + text(m_senderAddress) + ">");
  if (!m_subject.empty()) toMessage("subject: " + text(m_subject));
  toMessage("MIME-Version: 1.0");
  if (m_boundaries.size() < 2) m_boundaries.push_back(kOuterBoundary);
  toMessage("Content-Type: Multipart/signed;");
  toMessage("    micalg=sha1;");
  toMessage("    boundary=\"" + m_boundaries.front() + "\";");
  toMessage("    protocol=\"application/pkcs7-signature\"");
  toMessage("");
  toMessage(withFiles ? "This is a multi-part message in MIME format." : "This is an S/MIME signed message");
  toMessage("");
  toMessage("--" + m_boundaries.front());
  // The signed part starts here, right after the outer delimiter line, hence the change from
  // toMessage to toBoth.
  if (withFiles) {
    toBoth("Content-Type: Multipart/Mixed;");
    if (m_boundaries.size() < 2) m_boundaries.push_back(kInnerBoundary);
    toBoth("    boundary=\"" + m_boundaries.back() + "\";");
    toBoth("");
    toBoth("--" + m_boundaries.back());
    toBoth("Content-Type: Text/Plain;");
    toBoth("    charset=\"" + text(m_charset) + "\"");
    toBoth("Content-Transfer-Encoding: 7bit");
  }
  // The empty line ends the part's headers. Without files there are none, and the text follows an
  // empty header block.
  toBoth("");
  toBoth(text(m_text));
}

bool MimeWriter::addFile(const pelmo::ByteString& name, const pelmo::ByteString& path) {
  if (!m_output.functions || !m_output.functions[0]) {
    if (std::ostream* trace = pelmo::traceStream(__FILE__, __LINE__)) *trace << "MimeWriter::addFile : no destination given\n";
    return false;
  }
  // The name stands in quoted header parameters: a line break or a quote would change the headers.
  if (holdsHeaderBreak(name)) {
    if (std::ostream* trace = pelmo::traceStream(__FILE__, __LINE__))
      *trace << "MimeWriter::addFile : display name refused : " << name << '\n';
    return false;
  }
  if (m_finished) return false;
  writeHead(true);
  toBoth("--" + m_boundaries.back());
  toBoth("Content-Type: application/octet-stream;");
  toBoth("    name=\"" + text(name) + "\"");
  toBoth("Content-Transfer-Encoding: base64");
  toBoth("Content-Disposition: attachment;");
  toBoth("    filename=\"" + text(name) + "\"");
  toBoth("");
  if (!m_hook) {
    if (std::ostream* trace = pelmo::traceStream(__FILE__, __LINE__))
      *trace << "Mime::addFile virtual : error adding : " << path << '\n';
    return false;
  }
  FileLineSink sink(m_dataToSign);
  TextEncoder encoder(sink, 76);
  const PelmoOutput_C output = encoder.asOutput();
  // The hook writes the file's raw bytes to the encoder, which passes Base64 lines through the
  // sink into the data-to-sign file; nothing of them reaches m_message.
  m_hook.function(m_hook.context, path.c_str(), output.context, output.functions);
  // Must come before the next toBoth, which writes to the same file directly and would overtake
  // anything the encoder still holds.
  encoder.flush();
  // The prefix has 12 bytes, a multiple of three, so its Base64 is the same 16 characters for any
  // path and a reader can recognise the line by them.
  const std::string placeholder = "Placeholder:" + text(path);
  Base64Codec codec;
  codec.encode(placeholder.data(), placeholder.size());
  toMessage(std::string(codec.text(), codec.textLength()));
  toBoth("");
  return true;
}

// Results are ignored because finish and the destructor both come here, and the second time the
// files are already gone.
void MimeWriter::removeSignedFiles() {
  if (m_dataToSignPath.empty()) return;
  std::remove(m_dataToSignPath.c_str());
  std::remove((m_dataToSignPath + ".p7s").c_str());
}

std::int32_t MimeWriter::finish() {
  if (m_finished) return static_cast<std::int32_t>(QEM_S_OK);
  m_finished = true;
  if (!m_output.functions || !m_output.functions[0]) {
    if (std::ostream* trace = pelmo::traceStream(__FILE__, __LINE__)) *trace << "MimeWriter::finish : no destination given\n";
    return static_cast<std::int32_t>(E_FAIL);
  }
  writeHead(false);
  // A second boundary exists only if files were added. Its closing delimiter is still signed;
  // after the pop only the outer boundary is left.
  if (m_boundaries.size() > 1) {
    toBoth("--" + m_boundaries.back() + "--");
    m_boundaries.pop_back();
  }
  // This line end belongs to the outer delimiter, not to the signed part, so it goes to the
  // message alone.
  toMessage("");
  toMessage("--" + m_boundaries.front());
  toMessage("Content-Type: application/pkcs7-signature;");
  toMessage("    name=\"smime.p7s\"");
  toMessage("Content-Transfer-Encoding: base64");
  toMessage("Content-Disposition: attachment;");
  toMessage("    filename=\"smime.p7s\"");
  toMessage("");
  // The signing call reads the file by its path, so buffered bytes must be on disk first.
  m_dataToSign.close();
  const std::string signaturePath = m_dataToSignPath + ".p7s";
  // Removes a signature left from an earlier run, which could otherwise be read below as the new
  // one.
  std::remove(signaturePath.c_str());

  std::string certificateText;
  const std::int32_t signedResult = pelmo::card::PKAVR_signFile(
      m_window, m_dataToSignPath.c_str(), m_shownName, &certificateText, nullptr);
  // Every failure ends here, not only the codes with both top bits: a missing connector
  // (0x80004005) would otherwise emit a message with an empty signature as a success.
  if (!CqemSucceeded(signedResult)) {
    removeSignedFiles();
    return signedResult;
  }
  Base64Codec codec;
  codec.decode(certificateText.c_str(), certificateText.size());
  m_certificate.assign(codec.data(), codec.data() + codec.dataLength());

  std::vector<unsigned char> signature;
  if (std::ifstream in{signaturePath, std::ios::binary}) signature.assign(std::istreambuf_iterator<char>(in), {});
  removeSignedFiles();
  codec.encode(signature.data(), signature.size());
  const std::string encoded(codec.text(), codec.textLength());
  // The last line may be shorter: 4000 characters give 52 lines of 76 and one of 48.
  for (std::size_t at = 0; at < encoded.size(); at += kSignatureLineLength) toMessage(encoded.substr(at, kSignatureLineLength));

  // The digest is known only from the finished signature, so the name written by writeHead is
  // exchanged now. The parameter stands in the outer head, outside the signed bytes, so the change
  // does not affect the signature.
  const std::size_t micalg = m_message.find("micalg=");
  if (micalg != std::string::npos) {
    const std::size_t start = micalg + 7;
    const std::size_t semicolon = m_message.find(';', start);
    m_message.replace(start, semicolon == std::string::npos ? 0 : semicolon - start, signedDataDigestName(signature));
  }
  toMessage("");
  toMessage("");
  toMessage("--" + m_boundaries.front() + "--");
  reinterpret_cast<PelmoWriteFn>(const_cast<void*>(m_output.functions[0]))(m_output.context, m_message.data(), static_cast<int>(m_message.size()));
  return static_cast<std::int32_t>(QEM_S_OK);
}

}  // namespace tenmark
