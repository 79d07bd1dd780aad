// Empty signature fields added to a document held in memory through the kit: at the places a
// text was found, and the fields a caller predefines in the batch variables 80000710 to
// 8000071F. The prepareDocuments export runs them before the batch signer prepares the copy.
#include "pdf/pdfsealer/search_fields.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/base/result_codes.h"
#include "pdf/pdfsealer/batch_sign.h"
#include "pdf/pdfsealer/extract_api.h"
#include "pdf/pdfsealer/kit_binding.h"
#include "pdf/pdfsealer/sealer_paths.h"
#include "platform/os/ascii_case.h"
#include "platform/os/descriptor_io.h"
#include "platform/os/file_stamp.h"
#include "platform/os/number_text.h"

namespace {

// A point is 1/72 inch and an inch is 2.54 cm, so one centimetre is about 28.35 points.
constexpr double kPointsPerCentimetre = 72.0 / 2.54;

// The whole file in one string sized once, read in large blocks; empty when it cannot be read.
std::string ReadWhole(const std::string& path) {
  std::string bytes;
  const int fd = platform::OpenForReading(path);
  if (fd < 0) return bytes;
  const platform::FileStamp stamp = platform::RegularFileStampOf(fd);
  if (stamp.exists && stamp.size > 0) {
    bytes.resize(static_cast<std::size_t>(stamp.size));
    std::size_t done = 0;
    // One read may deliver fewer bytes than asked for, so each pass continues behind what has
    // arrived.
    while (done < bytes.size()) {
      const long got = platform::ReadSome(fd, bytes.data() + done, bytes.size() - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    // Cut to the bytes that arrived; if the loop ended early, the zero fill of the first resize
    // would otherwise stay at the end.
    bytes.resize(done);
  }
  platform::CloseDescriptor(fd);
  return bytes;
}

}  // namespace

double LengthInPoints(const std::string& value) {
  // The size check comes first because size() - 2 would wrap on a shorter string. The match is
  // exact: "200pt" gives 200, while "5" counts as centimetres and gives about 141.73.
  const bool points = value.size() >= 2 && value.compare(value.size() - 2, 2, "pt") == 0;
  const double number = platform::ParseNumberPrefix(value.c_str());
  return points ? number : number * kPointsPerCentimetre;
}

bool AddEmptySignatureField(std::string& pdf, const std::string& fieldName, const float rect[4], int page) {
  // Only a call that finds no kit acquires one and gives it back at the end. Under
  // AddRequestedFields the kit is already held, so it stays in place from field to field.
  const bool own = Kit() == nullptr;
  if (own && GetKit(0) != QEM_S_OK) return false;
  const CqemSecureEntries& kit = *Kit();
  bool changed = false;
  const DWORD document = kit.createObject();
  if (document && kit.openMem(document, pdf.data(), static_cast<DWORD>(pdf.size()), "")) {
    const DWORD signature = kit.signatureCreate();
    if (signature) {
      kit.setPageNo(signature, page);
      kit.setRect(signature, rect);
      kit.setFieldName(signature, fieldName.c_str());
      if (kit.addSignatureField(document, signature) &&
          kit.saveInMemory(document, nullptr, nullptr, -1, 128, nullptr, nullptr)) {
        if (const PdfKitBytes* saved = kit.getPdf(document); saved && saved->data) {
          // The saved bytes are copied out before the document is closed and destroyed below.
          // Until this line pdf is untouched, so a failure in any earlier step leaves the caller's
          // bytes as they were.
          pdf.assign(static_cast<const char*>(saved->data), saved->length);
          changed = true;
        }
      }
      kit.signatureDestroy(signature);
    }
    kit.close(document);
  }
  if (document) kit.destroyObject(document);
  if (own) static_cast<void>(ReleaseKit());
  return changed;
}

bool AddRequestedFields(const std::string& inputFile, CqemPdfBatchSign& batch, std::string& pdf) {
  // Held over all fields and released once at the end, so that AddEmptySignatureField does not
  // acquire and release the kit for each one.
  if (GetKit(0) != QEM_S_OK) {
    static_cast<void>(ReleaseKit());
    return false;
  }
  const auto load = [&] {
    // Bytes already in pdf are kept: each further field goes into the result of the one before,
    // and a reload would drop them. With no field to add, pdf is not loaded at all.
    if (pdf.empty()) pdf = ReadWhole(inputFile);
  };
  bool added = false;
  const std::string predefined = batch.GetVariable("80000710");
  if (predefined.empty()) {
    std::string width = qem::pdfsealer::GetTemplateValue("Auto", "Width", "200pt");
    std::string height = qem::pdfsealer::GetTemplateValue("Auto", "Height", "50pt");
    // A variable set on the batch wins over the template's value; both go through the same unit
    // rule in LengthInPoints.
    if (!batch.GetVariable("WIDTH").empty()) width = batch.GetVariable("WIDTH");
    if (!batch.GetVariable("HEIGHT").empty()) height = batch.GetVariable("HEIGHT");
    const std::string text = qem::pdfsealer::GetTemplateValue("Auto", "Text", "");
    const std::string base = qem::pdfsealer::GetTemplateValue("Auto", "Name", "Unterschrift");
    // A count of zero, a negative one or text without a number ends up as -1 in the search below;
    // 3 is passed on as 3.
    const int count = std::atoi(qem::pdfsealer::GetTemplateValue("Auto", "Count", "-1").c_str());
    if (!text.empty()) {
      const double w = LengthInPoints(width), h = LengthInPoints(height);
      // Counts the places tried, not the fields added: if the second of three fails, the names in
      // use end in 1 and 3.
      int n = 0;
      for (const TextPosition& at : FindTextPositions(inputFile.c_str(), "", text, count > 0 ? count : -1)) {
        load();
        // The place found is the lower left corner: at 100, 700 with 200pt by 50pt the field spans
        // 100, 700 to 300, 750.
        const float rect[4] = {at.x, at.y, static_cast<float>(at.x + w), static_cast<float>(at.y + h)};
        // The same names as the kit's road gives: the base name, a blank and the count.
        added |= AddEmptySignatureField(pdf, base + " " + std::to_string(++n), rect, at.page);
      }
    }
  } else {
    static const char kDigits[] = "0123456789ABCDEF";
    // The length of 16 keeps the array's terminating null out of the loop, which would otherwise
    // be tried as a digit.
    for (const char digit : std::string(kDigits, 16)) {
      const std::string record = batch.GetVariable((std::string("8000071") + digit).c_str());
      // The first empty record ends the list, so records behind a gap are not read.
      if (record.empty()) break;
      std::vector<std::string> parts;
      std::stringstream fields(record + ";");
      for (std::string part; std::getline(fields, part, ';');) parts.push_back(part);
      // A short record is filled up with empty parts, so the indexes 0 to 5 below always exist;
      // parts beyond the sixth are ignored.
      parts.resize(std::max<std::size_t>(parts.size(), 6));
      const double width = platform::ParseNumberPrefix(parts[2].c_str());
      const double height = platform::ParseNumberPrefix(parts[3].c_str());
      const double left = platform::ParseNumberPrefix(parts[4].c_str());
      const double bottom = platform::ParseNumberPrefix(parts[5].c_str());
      // A record reads name;page;width;height;left;bottom, with its lengths in centimetres
      // whatever suffix they carry. "Sig;1;5;2;3;4" gives left 85.04, bottom 113.39, right 226.77
      // and top 170.08 points.
      const float rect[4] = {static_cast<float>(left * kPointsPerCentimetre),
                             static_cast<float>(bottom * kPointsPerCentimetre),
                             static_cast<float>((left + width) * kPointsPerCentimetre),
                             static_cast<float>((bottom + height) * kPointsPerCentimetre)};
      load();
      added |= AddEmptySignatureField(pdf, parts[0], rect, std::atoi(parts[1].c_str()));
    }
  }
  static_cast<void>(ReleaseKit());
  return added;
}

bool ResaveDocument(const std::string& inputFile, std::string& pdf) {
  const bool own = Kit() == nullptr;
  if (own && GetKit(0) != QEM_S_OK) {
    static_cast<void>(ReleaseKit());
    return false;
  }
  const CqemSecureEntries& kit = *Kit();
  // Read into pdf itself, not into a copy beside it; taken back when the kit saves nothing.
  const bool loaded = pdf.empty();
  if (loaded) pdf = ReadWhole(inputFile);
  const std::string& bytes = pdf;
  bool saved = false;
  const DWORD document = kit.createObject();
  if (document && !bytes.empty() && kit.openMem(document, bytes.data(), static_cast<DWORD>(bytes.size()), "") &&
      kit.saveInMemory(document, nullptr, nullptr, -1, 128, nullptr, nullptr)) {
    if (const PdfKitBytes* out = kit.getPdf(document); out && out->data) {
      pdf.assign(static_cast<const char*>(out->data), out->length);
      saved = true;
    }
  }
  if (document) {
    kit.close(document);
    kit.destroyObject(document);
  }
  if (own) static_cast<void>(ReleaseKit());
  // Only bytes loaded here are dropped; a document the caller passed in stays. The swap also frees
  // the memory, which clear() need not do.
  if (!saved && loaded) std::string().swap(pdf);
  return saved;
}

bool NeedsHeaderSetBack(const std::string& inputFile) {
  std::ifstream in(inputFile, std::ios::binary);
  char header[8] = {};
  if (!in.read(header, sizeof header)) return false;
  // "%pdf-1.4" gives true; "%PDF-1.4" and "%PDF-1.7" give false. The array has no terminating
  // null, so the string is built with its length.
  return IsPdf14Header(inputFile) && std::string(header, sizeof header) != "%PDF-1.4";
}

bool IsPdf14Header(const std::string& inputFile) {
  std::ifstream in(inputFile, std::ios::binary);
  char header[8] = {};
  // A file of fewer than eight bytes fails the read and counts as no match.
  if (!in.read(header, sizeof header)) return false;
  static const char kHeader[] = "%PDF-1.4";
  for (std::size_t i = 0; i < sizeof header; ++i)
    if (platform::UpperAscii(header[i]) != kHeader[i]) return false;
  return true;
}
