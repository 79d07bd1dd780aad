// The verification protocol writer: elements, numbers, times and the file's life.
#include "core/protocol/xml_writer.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/cert/name.h"
#include "platform/os/file.h"
#include "platform/os/path.h"

namespace {

// Writes the verification protocol as indented XML through one shared file. The outermost Start
// opens a temp file and writes the head; the outermost End closes the root element and moves the
// file to its final path, so readers of that path never see a half-written one. Element methods
// build on Write, which drops text while no file is open. They hold the lock for a whole element
// and call each other while holding it, so Lock must allow the same thread to enter again.
constexpr char kVersion[] = "2.8.0.0";
constexpr char kProduct[] = "Varentek Quillbox";
constexpr char kTimePattern[] = "%d.%m.%Y %H:%M:%S";

std::string_view View(const CqemString& s) noexcept {
  return s.GetLength() ? std::string_view(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : std::string_view();
}

}  // namespace

CqemXmlWriter& CqemXmlWriter::Instance() noexcept {
  static CqemXmlWriter writer;
  return writer;
}

CqemXmlWriter::~CqemXmlWriter() {
  // Finishes the file however many End calls are still owed.
  if (m_lStartCount > 0) (void)Finish();
}

DWORD CqemXmlWriter::Start(const char* path, LONG flags) noexcept {
  auto lock = Lock();
  // Counts before anything can fail, so each Start needs its End even after an error. A nested
  // call ignores its path and flags, and does not retry an opening that failed.
  if (m_lStartCount++ != 0) return 0;
  m_lFlags = flags;
  m_lDepth = 0;
  if (!path) return QEM_E_INVALID_PARAMETER;
  try {
    m_path = path;
    m_tempPath = m_path + ".tmp";
  } catch (...) {
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
  const DWORD opened = m_file.Open(m_tempPath.c_str(), 1);
  if (opened != QEM_S_OK) {
    m_file.Close();
    return opened;
  }
  // The head passes through the normal element methods, so the depth is 1 when the caller's first
  // element arrives.
  OpenElement("Protocol", true);
  WriteElement("Version", kVersion);
  WriteElement("Product", kProduct);
  WriteTimeElement("Time", CqemTime::GetCurrentLocalTime());
  return opened;
}

DWORD CqemXmlWriter::End() noexcept {
  auto lock = Lock();
  if (m_lStartCount <= 0) {
    m_lStartCount = 0;
    return 0;
  }
  if (--m_lStartCount != 0) return 0;
  return Finish();
}

DWORD CqemXmlWriter::Finish() noexcept {
  // The destructor may come here with a count above zero, so it is reset rather than assumed to be
  // 0.
  m_lStartCount = 0;
  // Reached after a failed Start: there is no root element to close and nothing to move.
  if (!m_file.IsOpen()) return m_file.Close();
  CloseElement("Protocol", true);
  const DWORD closed = m_file.Close();
  // If closing fails, the move is skipped and a file already at the final path stays as it was.
  if (closed != QEM_S_OK) return closed;
  if (!MoveFileExA(m_tempPath.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING))
    return CqemLastErrorStatus();
  return closed;
}

void CqemXmlWriter::Write(const char* text, LONG length) noexcept {
  if (!text) return;
  auto lock = Lock();
  if (!m_file.IsOpen()) return;
  // A negative length means the text ends at its zero byte.
  const std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  if (n) (void)m_file.Write(text, static_cast<DWORD>(n), nullptr);
}

// Takes no lock of its own; WriteElement holds it, which keeps the pieces together.
void CqemXmlWriter::WriteEscaped(const char* text, std::size_t length) noexcept {
  // The protocol is read as XML, so a name holding markup characters must not end an element.
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      default:
        // Continues the loop, not the switch, so plain characters gather into a run. For a<b the
        // run a is written at index 1, then the entity, and b follows after the loop.
        continue;
    }
    Write(text + start, static_cast<LONG>(i - start));
    Write(entity);
    start = i + 1;
  }
  // An empty CqemString arrives here as a null pointer with length 0, which Write ignores.
  Write(text + start, static_cast<LONG>(length - start));
}

void CqemXmlWriter::WriteHex(DWORD value) noexcept {
  // Ten characters and the zero byte are the most a 32-bit value needs, 0xffffffff being the
  // longest.
  char digits[16];
  std::snprintf(digits, sizeof digits, "0x%x", static_cast<unsigned>(value));
  Write(digits);
}

void CqemXmlWriter::WriteDecimal(LONG value) noexcept {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
  Write(digits);
}

void CqemXmlWriter::NewLine(bool indent) noexcept {
  auto lock = Lock();
  if (!m_file.IsOpen()) return;
  try {
    std::string text(1, '\n');
    // The indent belongs to the line that follows, so the depth must be right before NewLine is
    // called.
    if (indent && m_lDepth > 0) text.append(static_cast<std::size_t>(m_lDepth), ' ');
    Write(text.data(), static_cast<LONG>(text.size()));
  } catch (...) {
    qem::NoteCaught(__func__);
  }
}

void CqemXmlWriter::OpenElement(const char* name, bool lineEnd) noexcept {
  auto lock = Lock();
  Write("<");
  Write(name);
  Write(">");
  // Counted only with an open file, so calls made without a protocol leave the depth alone. It
  // rises before the line break, which indents the children one space deeper.
  if (m_file.IsOpen()) ++m_lDepth;
  if (lineEnd) NewLine(true);
}

void CqemXmlWriter::CloseElement(const char* name, bool lineEnd) noexcept {
  auto lock = Lock();
  Write("</");
  Write(name);
  Write(">");
  if (m_file.IsOpen() && m_lDepth > 0) --m_lDepth;
  if (lineEnd) NewLine(true);
}

void CqemXmlWriter::EmptyElement(const char* name, bool lineEnd) noexcept {
  auto lock = Lock();
  Write("<");
  Write(name);
  Write("/>");
  if (lineEnd) NewLine(true);
}

void CqemXmlWriter::WriteElement(const char* name, const char* text) noexcept {
  // Held until the final line break; the locks inside the called methods alone would let another
  // thread write between the tags.
  auto lock = Lock();
  OpenElement(name, false);
  if (text) WriteEscaped(text, std::strlen(text));
  CloseElement(name, false);
  NewLine(true);
}

void CqemXmlWriter::WriteElement(const char* name, const CqemString& text) noexcept {
  auto lock = Lock();
  const std::string_view view = View(text);
  OpenElement(name, false);
  WriteEscaped(view.data(), view.size());
  CloseElement(name, false);
  NewLine(true);
}

void CqemXmlWriter::WriteHexElement(const char* name, DWORD value) noexcept {
  auto lock = Lock();
  OpenElement(name, false);
  WriteHex(value);
  CloseElement(name, false);
  NewLine(true);
}

void CqemXmlWriter::WriteDecimalElement(const char* name, LONG value) noexcept {
  auto lock = Lock();
  OpenElement(name, false);
  WriteDecimal(value);
  CloseElement(name, false);
  NewLine(true);
}

void CqemXmlWriter::WriteTimeElement(const char* name, const CqemTime& time) noexcept {
  auto lock = Lock();
  // Saves formatting a time that would be dropped anyway.
  if (!m_file.IsOpen()) return;
  CqemString text;
  (void)time.Format(text, kTimePattern);
  WriteElement(name, text);
}

void CqemXmlWriter::WriteCertificateCaptions(CqemCertificate& certificate) noexcept {
  auto lock = Lock();
  if (!m_file.IsOpen()) return;
  // Pairs each element name with the kind passed to BuildStatusText. The row order is the element
  // order in the protocol.
  static constexpr struct {
    const char* element;
    DWORD kind;
  } kCaptions[] = {{"SubjectCaption", 102}, {"IssuerCaption", 103}, {"Serialnumber", 109}};
  for (const auto& caption : kCaptions) {
    CqemString text;
    (void)certificate.BuildStatusText(caption.kind, text);
    WriteElement(caption.element, text);
  }
}

void CqemXmlWriter::WriteCertificateFields(CqemCertificate& certificate) noexcept {
  auto lock = Lock();
  if (!m_file.IsOpen()) return;
  WriteCertificateCaptions(certificate);
  WriteTimeElement("NotBefore", certificate.m_notBefore);
  WriteTimeElement("NotAfter", certificate.m_notAfter);
}

void CqemXmlWriter::WriteCrlFields(const CqemName& issuer, const CqemTime& thisUpdate,
                                   const CqemTime& nextUpdate) noexcept {
  auto lock = Lock();
  if (!m_file.IsOpen()) return;
  try {
    CqemString lines;
    (void)issuer.GetText(lines);
    std::string text;
    for (const char c : View(lines)) {
      if (c == '\r') continue;  // a CR LF pair and a lone LF both become one comma
      text.push_back(c == '\n' ? ',' : c);
    }
    while (!text.empty() && text.back() == ',') text.pop_back();
    WriteElement("Issuer", text.c_str());
  } catch (...) {
    qem::NoteCaught(__func__);
    // WriteElement is noexcept, so an exception can only come from building the text, before
    // Issuer was written. An empty Issuer keeps the element in its place.
    WriteElement("Issuer", static_cast<const char*>(nullptr));
  }
  WriteTimeElement("NotBefore", thisUpdate);
  // Kind 0 marks a time that is set. NotBefore is written in either case, NextUpdate only when
  // there is one.
  if (nextUpdate.GetKind() == 0) WriteTimeElement("NextUpdate", nextUpdate);
}

DWORD CqemXmlWriter::MakeDefaultPath(CqemString& out) const noexcept {
  try {
    std::string path;
    {
      // Held only while the folder is copied; the rest works on local data.
      auto lock = Lock();
      path = m_folder;
    }
    if (path.empty()) {
      char temp[MAX_PATH + 1] = {};
      const DWORD n = GetTempPathA(sizeof temp, temp);
      // A result of 0 means failure and one not below the buffer size means the path did not fit;
      // the file name then stands without a folder.
      if (n > 0 && n < sizeof temp) path.assign(temp, n);
    }
    CqemString now;
    (void)CqemTime::GetCurrentLocalTime().Format(now, kTimePattern);
    std::string stamp(View(now));
    // Windows file names cannot hold colons, so 08:07:06 becomes 08.07.06.
    for (char& c : stamp)
      if (c == ':') c = '.';
    path += "VerificationProtocol-" + stamp + ".log";
    out.SetText(path.c_str());
    // The path always holds at least the file name, so an empty result means the copy failed.
    return out.IsEmpty() ? QEM_E_MEMORY : QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
}

void CqemXmlWriter::SetProtocolFolder(const char* folder) noexcept {
  auto lock = Lock();
  try {
    m_folder = folder ? folder : "";
    // Adds the separator that MakeDefaultPath relies on when it appends the name. An empty folder
    // stays empty, which selects the temp folder there.
    if (!m_folder.empty() && m_folder.back() != '/' && m_folder.back() != '\\') m_folder += '/';
  } catch (...) {
    qem::NoteCaught(__func__);
    m_folder.clear();
  }
}

// The lock covers only the read; another thread may start or end a protocol before the caller uses
// the answer.
bool CqemXmlWriter::IsOpen() const noexcept {
  auto lock = Lock();
  return m_file.IsOpen();
}

LONG CqemXmlWriter::GetStartCount() const noexcept {
  auto lock = Lock();
  return m_lStartCount;
}

LONG CqemXmlWriter::GetFlags() const noexcept {
  auto lock = Lock();
  return m_lFlags;
}

LONG CqemXmlWriter::GetDepth() const noexcept {
  auto lock = Lock();
  return m_lDepth;
}
