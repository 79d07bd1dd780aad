// The PDF signing driver over CPDFDoc: the quick check, the load, and the prepare and embed
// passes of the library run in a private work folder that every run removes.
#include "connector/pdf/pdf_driver.h"

#include <stdlib.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

#include "core/base/log.h"
#include "pdf/document/document.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/kit/secure_api.h"
#include "pdf/services/sign_template.h"
#include "platform/os/descriptor_io.h"
#include "platform/os/replacement_file.h"

namespace {

// The connector reserves this many bytes for a signature.
constexpr const char* kReservedSignatureBytes = "32768";
// Creation modes: fill a prepared invisible field (2) or create an invisible one (1); with a
// template that shows something also fill a prepared visible field (8). A new visible field (4)
// only where the template itself says every signature is visible: the driver has nobody to ask,
// and a field of its own would be drawn over the page's text.
constexpr const char* kModesWithoutTemplate = "3";
constexpr const char* kModesWithTemplate = "11";
constexpr const char* kModesVisibleTemplate = "15";

CqemLog& DriverLog() {
  static CqemLog log;
  return log;
}

struct Driver {
  std::unique_ptr<CPDFDoc> doc;
  std::string file;
  bool loaded = false;
  std::string work;  // the work folder of a pass, empty between runs
  std::string signerName;
  std::string container;
  CqemPdfDataSigner signer;
};

Driver& Current() {
  static Driver driver;
  return driver;
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

void RemoveWork(Driver& d) {
  if (d.work.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(d.work, ignored);
  d.work.clear();
}

std::string Base(const Driver& d) { return d.work + "/B"; }

// The signed document replaces its source, which must stay writable, in a writable folder.
bool DestinationWritable(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
  return platform::MayWrite(path) && platform::MayWrite(folder);
}

// Moves the signed file over the source in one rename; across file systems it is copied into
// the source's one temporary file first, which then replaces it (a copy left by a writer killed
// on the way is taken over by the next one).
bool ReplaceSource(const std::string& signedFile, const std::string& source) {
  std::error_code error;
  // The signed document keeps the source's permissions.
  const auto permissions = std::filesystem::status(source, error).permissions();
  if (!error) std::filesystem::permissions(signedFile, permissions, error);
  std::filesystem::rename(signedFile, source, error);
  if (!error) return true;
  platform::ReplacementFile copy;
  if (copy.Open(source) != 0) return false;
  {
    std::ifstream in(signedFile, std::ios::binary);
    std::ofstream out(copy.Path(), std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    if (!in || !out) return false;
  }
  std::filesystem::permissions(copy.Path(), permissions, error);
  return copy.Commit() == 0;
}

// Runs one driver step; a fault answers false and is logged once.
template <typename Step>
bool Guarded(const char* name, Step&& step) {
  try {
    return step();
  } catch (const std::exception& fault) {
    DriverLog().Write((std::string(name) + " fails: " + fault.what()).c_str());
    return false;
  }
}

bool Failed(CPDFDoc& doc, std::uint32_t code) {
  if (doc.GetLastErrorCode() == qem::pdf::kErrorNone) doc.SetLastErrorCode(code);
  return false;
}

// Loads unless loaded, then prepares the signature in a fresh work folder: B.tmp holds the
// bytes to be signed, B.tmp.idx their ranges.
bool Prepare(Driver& d) {
  if (!d.doc || !Exists(d.file)) return false;
  if (!d.loaded && !PdfDriverLoad()) return false;
  CPDFDoc& doc = *d.doc;
  RemoveWork(d);
  std::string pattern = (std::filesystem::temp_directory_path() / "qempdfXXXXXX").string();
  if (!::mkdtemp(pattern.data())) return Failed(doc, qem::pdf::kErrorFileAccess);
  d.work = pattern;
  doc.SetTempDir(d.work.c_str());
  doc.SetProperty("SIG_FILE_SIZE", kReservedSignatureBytes);
  if (!d.signerName.empty()) doc.SetSignerName(d.signerName.c_str());
  // The ways a signature may be placed: a prepared field filled or a new one; the visible ways
  // only with a template that shows its text or its picture.
  doc.GetSignTemplate();
  const CqemSignTemplate* layout = doc.SignTemplate();
  const bool shows = layout && (layout->IsTextVisible() || layout->IsPictureVisible());
  doc.SetProperty("SIG_CREATION_MODE", !shows                 ? kModesWithoutTemplate
                                       : layout->SaysVisible() ? kModesVisibleTemplate
                                                               : kModesWithTemplate);
  if (doc.PrepareSignature(Base(d).c_str()) != 0) return Failed(doc, qem::pdf::kErrorBadArgument);
  return doc.GetLastErrorCode() == qem::pdf::kErrorNone;
}

// Joins B.tmp.p7s in and writes the result over the source; the work folder goes either way.
bool Embed(Driver& d) {
  CPDFDoc& doc = *d.doc;
  bool written = false;
  if (!DestinationWritable(d.file)) {
    Failed(doc, qem::pdf::kErrorFileAccess);
  } else {
    doc.CloseFile();
    CPDFDoc embedder;
    embedder.SetTempDir(d.work.c_str());
    embedder.SetProperty("SIG_FILE_SIZE", kReservedSignatureBytes);
    // Written in the work folder first: the source must stay whole when the embed fails. The
    // signature goes into the prepared file itself (the work folder goes anyway), so the
    // document is copied once per signature. Then moved over the source (copied beside it and
    // renamed across file systems).
    const std::string signedFile = d.work + "/signed.pdf";
    written = embedder.EmbedSignatureInPlace(Base(d).c_str(), signedFile.c_str()) == 0 &&
              ReplaceSource(signedFile, d.file);
    if (!written) Failed(doc, qem::pdf::kErrorBadArgument);
  }
  RemoveWork(d);
  // A further signature reads the new revision.
  d.loaded = false;
  return written && doc.GetLastErrorCode() == qem::pdf::kErrorNone;
}

}  // namespace

void PdfDriverSetDataSigner(CqemPdfDataSigner signer) { Current().signer = std::move(signer); }

bool PdfDriverOpen(const char* fileName) {
  PdfDriverClose();
  Driver& d = Current();
  if (!fileName || !*fileName || !Exists(fileName)) return false;
  return Guarded(__func__, [&] {
    d.doc = std::make_unique<CPDFDoc>();
    d.file = fileName;
    return d.doc->PreLoad(fileName);
  });
}

bool PdfDriverLoad() {
  Driver& d = Current();
  if (!d.doc) return false;
  return Guarded(__func__, [&] {
    CPDFDoc& doc = *d.doc;
    d.loaded = false;
    DriverLog().Write("PDFdoc.Load started");
    bool read = doc.Load(d.file.c_str());
    if (read && doc.IsEncrypted()) {
      // Opened again through the kit with the empty user password: its object keys decrypt
      // what is read and encrypt the update. A password, or a handler without RC4 keys (AES),
      // refuses the file.
      read = CqemSecureApi::Instance().Load() && doc.OpenEncrypted(d.file.c_str(), "", 0);
      if (!read || !doc.CanCipher()) {
        doc.SetLastErrorCode(qem::pdf::kErrorNotOpened);
        read = false;
      }
    }
    if (read) doc.CheckTrailers();
    DriverLog().Write("PDFdoc.Load ended");
    d.loaded = read && doc.GetLastErrorCode() == qem::pdf::kErrorNone;
    return d.loaded;
  });
}

bool PdfDriverSign(std::uint32_t /*flags*/) {
  Driver& d = Current();
  return Guarded(__func__, [&] {
    if (!Prepare(d)) return RemoveWork(d), false;
    const std::string data = Base(d) + ".tmp";
    if (!d.signer || !d.signer(data, data + ".p7s", d.container) || !Exists(data + ".p7s")) {
      Failed(*d.doc, qem::pdf::kErrorBadArgument);
      RemoveWork(d);
      return false;
    }
    return Embed(d);
  });
}

bool PdfDriverPrepareExternal(std::string& dataFile) {
  Driver& d = Current();
  dataFile.clear();
  return Guarded(__func__, [&] {
    if (!Prepare(d)) return RemoveWork(d), false;
    dataFile = Base(d) + ".tmp";
    return true;
  });
}

bool PdfDriverEmbedExternal(const std::string& signature) {
  Driver& d = Current();
  if (!d.doc) return false;
  return Guarded(__func__, [&] {
    if (d.work.empty()) return Failed(*d.doc, qem::pdf::kErrorBadArgument);
    {
      std::ofstream out(Base(d) + ".tmp.p7s", std::ios::binary | std::ios::trunc);
      out.write(signature.data(), static_cast<std::streamsize>(signature.size()));
      if (!out.flush()) {
        RemoveWork(d);
        return Failed(*d.doc, qem::pdf::kErrorBadArgument);
      }
    }
    return Embed(d);
  });
}

void PdfDriverSetSigner(const char* container, const char* signerName) {
  Driver& d = Current();
  if (!d.doc) return;
  d.container = container ? container : "";
  d.signerName = signerName ? signerName : "";
}

std::uint32_t PdfDriverGetLastError() {
  const Driver& d = Current();
  return d.doc ? d.doc->GetLastErrorCode() : qem::pdf::kErrorNotLoaded;
}

int PdfDriverGetStatus() {
  const Driver& d = Current();
  return d.doc ? d.doc->GetStatus() : -1;
}

void PdfDriverClose() {
  Driver& d = Current();
  RemoveWork(d);
  d.doc.reset();
  d.file.clear();
  d.loaded = false;
  d.signerName.clear();
  d.container.clear();
}
