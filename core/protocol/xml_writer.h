// CqemXmlWriter: the process-wide writer of the verification protocol file.
//
// While a protocol is open every check of a verification can record what it examined; while
// none is open every write is dropped, so the checks run unchanged and a closed protocol costs
// one test per write. Each operation holds the writer's lock, so several threads may write; the
// protocol of one verification reads in order only when verifications that write it do not
// overlap (the depth and the file are shared).
#pragma once

#include <mutex>
#include <string>

#include "core/base/file.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemName;
class CqemString;
class CqemTime;

class CqemXmlWriter final {
 public:
  // The process's writer, created closed on first use.
  static CqemXmlWriter& Instance() noexcept;

  CqemXmlWriter() noexcept = default;
  CqemXmlWriter(const CqemXmlWriter&) = delete;
  CqemXmlWriter& operator=(const CqemXmlWriter&) = delete;
  // An open protocol is ended as End would end it.
  ~CqemXmlWriter();

  // Counts the call; the outermost one creates the file at path (written as path + ".tmp"
  // until End renames it, so the protocol appears complete or not at all), keeps flags, sets
  // the depth to 0 and writes the opening of Protocol with Version, Product and Time. Its
  // result is the open result (0xE100FFFC for a null path; the last-error status when the
  // file cannot be created, and then every write of this protocol is dropped). A nested call
  // returns 0 and writes nothing; its caller must not call End for it.
  [[nodiscard]] DWORD Start(const char* path, LONG flags) noexcept;
  // Undoes one Start; the outermost one closes Protocol, closes the file and renames it to
  // its path: the close result (0 when no file was open), or the last-error status when the
  // rename failed (the text then stays in the ".tmp" file). 0 for the others and for an End
  // without Start (the count stays at 0).
  DWORD End() noexcept;

  // Raw text (length -1: up to the terminating zero) while the file is open, else nothing.
  void Write(const char* text, LONG length = -1) noexcept;
  // "0x" and the lower-case hex digits of the value; the decimal digits of the value.
  void WriteHex(DWORD value) noexcept;
  void WriteDecimal(LONG value) noexcept;

  // "<name>", depth + 1; "</name>", depth - 1 (never below 0); "<name/>". With lineEnd a
  // NewLine(true) follows. The depth stays while no protocol is open.
  void OpenElement(const char* name, bool lineEnd) noexcept;
  void CloseElement(const char* name, bool lineEnd) noexcept;
  void EmptyElement(const char* name, bool lineEnd) noexcept;
  // Open tag, the text (when not null) with & < > " escaped, close tag, NewLine(true).
  void WriteElement(const char* name, const char* text) noexcept;
  void WriteElement(const char* name, const CqemString& text) noexcept;
  void WriteHexElement(const char* name, DWORD value) noexcept;
  void WriteDecimalElement(const char* name, LONG value) noexcept;
  // The time as "5.3.2024 08:07:06"; an empty element text for a time that is not valid.
  void WriteTimeElement(const char* name, const CqemTime& time) noexcept;
  // LF and, with indent, one blank per open element.
  void NewLine(bool indent) noexcept;

  // SubjectCaption, IssuerCaption, Serialnumber (the certificate's texts 102, 103, 109).
  void WriteCertificateCaptions(CqemCertificate& certificate) noexcept;
  // The captions, then NotBefore and NotAfter.
  void WriteCertificateFields(CqemCertificate& certificate) noexcept;
  // Issuer (the name's lines joined by ",", no trailing comma), NotBefore (thisUpdate), and
  // NextUpdate when nextUpdate is valid.
  void WriteCrlFields(const CqemName& issuer, const CqemTime& thisUpdate,
                      const CqemTime& nextUpdate) noexcept;

  // A default protocol file name: the protocol folder, "VerificationProtocol-", the current
  // time as "5.3.2024 08.07.06" and ".log". 0x21000001, or 0xE100FFFA.
  DWORD MakeDefaultPath(CqemString& out) const noexcept;
  // The protocol folder of MakeDefaultPath (a '/' is added when missing); null or empty: the
  // temporary folder, which is also the default.
  void SetProtocolFolder(const char* folder) noexcept;

  bool IsOpen() const noexcept;
  LONG GetStartCount() const noexcept;
  LONG GetFlags() const noexcept;
  LONG GetDepth() const noexcept;

  // Holds the writer for a sequence of writes that belong together (a section's opening or
  // closing part), so another thread's writes cannot fall between them. Recursive.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() const noexcept {
    return std::unique_lock<std::recursive_mutex>(m_mutex);
  }

 private:
  void WriteEscaped(const char* text, std::size_t length) noexcept;
  DWORD Finish() noexcept;

  mutable std::recursive_mutex m_mutex;
  LONG m_lStartCount = 0;
  CqemFile m_file;
  LONG m_lFlags = 0;
  LONG m_lDepth = 0;
  std::string m_path;      // the protocol's name
  std::string m_tempPath;  // where it is written until End
  std::string m_folder;    // MakeDefaultPath's folder; empty: the temporary folder
};
