// CqemPdfJob::Prepare: the job's folders and variables handed to the batch signer, the signer
// chosen through the job server, then the bytes to be signed written by the kit into the data
// file (the input's name with ".tmp" in the temporary folder). Without the kit: -10034.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <string>
#include <system_error>

#include "core/base/result_codes.h"
#include "pdf/pdfsealer/batch_sign.h"
#include "pdf/pdfsealer/kit_binding.h"
#include "pdf/pdfsealer/pdf_job.h"
#include "pdf/pdfsealer/pdfsealer_app.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "pdf/pdfsealer/sealer_paths.h"
#include "pdf/pdfsealer/extract_api.h"
#include "pdf/pdfsealer/search_fields.h"
#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "pdf/services/sign_template.h"
#include <cstdio>

namespace {

// The rectangle of a new visible signature: millimetres to points, 72/25.4 on both axes (the
// viewer draws the rectangle in the same units).
constexpr double kPointsPerMillimetre = 72.0 / 25.4;
// The signed bytes are read in blocks of this size, at most ten times the input's size.
constexpr DWORD kReadBlock = 4096;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The texts of a visible signature from the template: the big line, then the template's lines,
// #NAME# replaced by the batch variables and #SIGDATE# by today's date (with the time where the
// caller's or the template's date format asks for it).
void SetAppearanceTexts(const CqemSecureEntries& kit, DWORD signature, CqemPdfBatchSign& batch) {
  CqemSignTemplate signTemplate;
  if (!signTemplate.Load(qem::pdfsealer::GetTemplatePath().c_str())) signTemplate.ClearVisibility();
  std::string first = signTemplate.IsTextVisible() ? signTemplate.GetBigLine() : std::string();
  std::string second;
  for (int i = 0; i < signTemplate.GetLineCount(); ++i) second += signTemplate.GetLine(i) + "\n";
  const auto replace = [](std::string& text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  };
  CqemNamedProps& variables = batch.Variables();
  for (int i = 0; i < variables.GetCount(); ++i) {
    const std::string key = "#" + variables.GetNameAt(i) + "#";
    replace(first, key, variables.GetValueAt(i));
    replace(second, key, variables.GetValueAt(i));
  }
  const CqemTime now = CqemTime::GetCurrentLocalTime();
  // The caller's format, else the template's, as the library's road takes it.
  std::string format = batch.GetVariable("SIGDATEFORMAT");
  if (format.empty()) format = signTemplate.GetDateFormat();
  char date[40];
  if (format == "TT.MM.JJJJ hh:mm")
    std::snprintf(date, sizeof date, "%02d.%02d.%04d  %02d:%02d", now.GetDay(), now.GetMonth(), now.GetYear(),
                  now.GetHour(), now.GetMinute());
  else
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", now.GetDay(), now.GetMonth(), now.GetYear());
  replace(second, "#SIGDATE#", date);
  kit.setText1(signature, first.c_str());
  kit.setStrokeColor(signature, -1);
  kit.setFillColor(signature, -1);
  std::string picture = qem::pdfsealer::GetTemplateValue("Picture", "FileName", "qemSignature.jpg");
  picture = qem::pdfsealer::PathInModuleFolder(picture.c_str());
  kit.setImageFileName(signature, picture.c_str());
  kit.setText2(signature, second.c_str());
}

// The kit's error code of the document as a result.
DWORD KitError(const CqemSecureEntries& kit, DWORD document) {
  const LONG code = kit.getErrorCode(document);
  return code ? static_cast<DWORD>(code) : QEM_E_EXCEPTION;
}

// A document and a signature object of the kit, released on every path.
struct KitObjects {
  const CqemSecureEntries& kit;
  DWORD document = 0;
  DWORD signature = 0;
  ~KitObjects() {
    if (signature) kit.signatureDestroy(signature);
    if (document) {
      kit.close(document);
      kit.destroyObject(document);
    }
  }
};

// The bytes to be signed written into the data file (the temporary folder, the input's file
// name and ".tmp"), which becomes the job's output file.
DWORD WriteDataFile(CqemPdfJob& job, const std::string& bytes) {
  const std::string dataFile = job.tempFolder + qem::pdfsealer::FileNamePart(job.inputFileName) + ".tmp";
  // The signature the host writes beside the data file is the module's working file too: it
  // goes with the folder once embedded, or when the signing was cancelled.
  if (job.ownTempFolder)
    for (const char* ending : {"", ".p7s", ".tsr"}) job.ownFiles.push_back(dataFile + ending);
  // A signature beside a data file of this name is an earlier run's (one killed before its
  // embed): the signer would add to it and the embed would take it. A prepare starts without.
  for (const char* ending : {".p7s", ".tsr"}) {
    std::error_code ignored;
    std::filesystem::remove(dataFile + ending, ignored);
  }
  static_cast<void>(WriteWhole(dataFile, bytes));  // a failed write fails the embed step
  job.outputFile = dataFile;
  return QEM_S_OK;
}

DWORD PrepareTimeStampWithKit(CqemPdfJob& job, const CqemSecureEntries& kit) {
  KitObjects objects{kit};
  objects.document = kit.createObject();
  if (!objects.document || !kit.open(objects.document, job.inputFileName.c_str(), ""))
    return KitError(kit, objects.document);
  objects.signature = kit.signatureCreate();
  if (!objects.signature) return KitError(kit, objects.document);
  kit.setUserData(objects.signature, &job);
  kit.setPageNo(objects.signature, 1);
  const float none[4] = {0, 0, 0, 0};
  kit.setRect(objects.signature, none);
  job.dataToSign.clear();
  if (!kit.addTimeStampSignature(objects.document, objects.signature) ||
      !kit.saveInMemory(objects.document, nullptr, nullptr, -1, 128, nullptr, nullptr))
    return KitError(kit, objects.document);
  return WriteDataFile(job, job.dataToSign);
}

DWORD PrepareSignatureWithKit(CqemPdfJob& job, const CqemSecureEntries& kit) {
  CqemPdfBatchSign& batch = CpdfsealerApp::Instance().EnsureBatchSigner();
  std::string bytes = ReadWhole(job.inputFileName);
  // Filling without an empty field: fields made at the template's text, the first one filled.
  if (job.creationMode == kPdfModeFillVisible && CountSignatureFields(job.inputFileName.c_str()).empty == 0 &&
      qem::pdfsealer::GetTemplateValue("Auto", "search", "") == "true") {
    const double fieldWidth =
        LengthInPoints(qem::pdfsealer::GetTemplateValue("Auto", "Width", "200pt"));
    const double fieldHeight =
        LengthInPoints(qem::pdfsealer::GetTemplateValue("Auto", "Height", "50pt"));
    const std::string text = qem::pdfsealer::GetTemplateValue("Auto", "Text", "");
    int n = 0;
    for (const TextPosition& at : FindTextPositions(job.inputFileName.c_str(), "", text, -1)) {
      const float rect[4] = {at.x, at.y, static_cast<float>(at.x + fieldWidth),
                             static_cast<float>(at.y + fieldHeight)};
      static_cast<void>(AddEmptySignatureField(bytes, "Unterschrift " + std::to_string(++n), rect, at.page));
    }
    if (n > 0) job.creationMode = kPdfModeFillFound;
  }
  KitObjects objects{kit};
  objects.document = kit.createObject();
  if (!objects.document || !kit.openMem(objects.document, bytes.data(), static_cast<DWORD>(bytes.size()), ""))
    return KitError(kit, objects.document);
  const bool fill = job.creationMode == kPdfModeFillVisible || job.creationMode == kPdfModeFillFound;
  if (fill) {
    const int count = kit.getSignatureCount ? kit.getSignatureCount(objects.document) : 0;
    if (count <= 0 || !kit.getSignature) return KitError(kit, objects.document);
    for (int i = 0; i < count; ++i) {
      if (objects.signature) kit.signatureDestroy(objects.signature);
      objects.signature = kit.getSignature(objects.document, i);
      if (objects.signature && !(kit.getHasSignature && kit.getHasSignature(objects.signature))) break;
    }
  } else {
    objects.signature = kit.signatureCreate();
  }
  if (!objects.signature) return KitError(kit, objects.document);
  kit.setUserData(objects.signature, &job);
  const std::string signer = batch.GetVariable("SIGNERNAME");
  kit.setName(objects.signature, signer.c_str());
  if (job.creationMode == kPdfModeCreateVisible) {
    kit.setPageNo(objects.signature, job.page);
    const float rect[4] = {static_cast<float>(job.left * kPointsPerMillimetre),
                           static_cast<float>(job.top * kPointsPerMillimetre),
                           static_cast<float>((job.left + job.width) * kPointsPerMillimetre),
                           static_cast<float>((job.top + job.height) * kPointsPerMillimetre)};
    kit.setRect(objects.signature, rect);
  } else if (!fill) {
    kit.setPageNo(objects.signature, 1);
    const float none[4] = {0, 0, 0, 0};
    kit.setRect(objects.signature, none);
  }
  const bool visibleMode = job.creationMode == kPdfModeCreateVisible || fill;
  if (visibleMode) SetAppearanceTexts(kit, objects.signature, batch);
  CqemString date;
  date.SetText("D:");
  if (CqemSucceeded(CqemTime::GetCurrentLocalTime().FormatPdfDate(date, nullptr)) && date.GetData())
    kit.setDate(objects.signature, std::string(reinterpret_cast<const char*>(date.GetData()), date.GetLength()).c_str());
  job.dataToSign.clear();
  if (job.creationMode == kPdfModeCreateInvisible || job.creationMode == kPdfModeCreateVisible) {
    if (!kit.addSignature(objects.document, objects.signature)) return KitError(kit, objects.document);
  } else if (fill) {
    if (!kit.signSignatureField(objects.document, objects.signature)) return KitError(kit, objects.document);
  }
  if (!kit.saveInMemory(objects.document, nullptr, nullptr, -1, 128, nullptr, nullptr))
    return KitError(kit, objects.document);
  // A mode that attached no signature leaves nothing to sign: no empty data file as a success.
  if (job.dataToSign.empty()) return QEM_E_EXCEPTION;
  return WriteDataFile(job, EscapeUmlauts(job.dataToSign, signer));
}

// The kit's steps of the two forms.
DWORD PrepareWithKit(CqemPdfJob& job, bool timeStamp) {
  const CqemSecureEntries* kit = Kit();
  if (!kit) return kPdfKitMissing;
  return timeStamp ? PrepareTimeStampWithKit(job, *kit) : PrepareSignatureWithKit(job, *kit);
}

}  // namespace

std::string EscapeUmlauts(const std::string& bytes, const std::string& name) {
  static const std::pair<char, const char*> kEscapes[] = {
      {'\xC4', "\\304"}, {'\xE4', "\\344"}, {'\xD6', "\\326"}, {'\xF6', "\\366"},
      {'\xDC', "\\334"}, {'\xFC', "\\374"}, {'\xDF', "\\337"}};
  std::string escaped;
  bool any = false;
  for (char c : name) {
    const auto* hit = std::find_if(std::begin(kEscapes), std::end(kEscapes), [c](const auto& e) { return e.first == c; });
    if (hit != std::end(kEscapes)) {
      escaped += hit->second;
      any = true;
    } else {
      escaped.push_back(c);
    }
  }
  if (!any) return bytes;
  const std::size_t at = bytes.rfind(escaped);
  if (at == std::string::npos) return bytes;
  std::string out = bytes;
  out.replace(at, escaped.size(), name + std::string(escaped.size() - name.size(), ' '));
  return out;
}

int SignatureDataCallback(DWORD signature, PdfKitReader* reader) {
  const CqemSecureEntries* kit = Kit();
  auto* job = kit && reader ? static_cast<CqemPdfJob*>(kit->getUserData(signature)) : nullptr;
  if (!job) return 1;
  std::error_code error;
  const auto size = std::filesystem::file_size(job->inputFileName, error);
  const std::uintmax_t limit = (error ? 0 : size) * 10 / kReadBlock + 1;
  std::string buffer;
  char block[kReadBlock];
  std::uintmax_t blocks = 0;
  for (DWORD n; (n = reader->read(reader, block, kReadBlock)) > 0;) {
    if (++blocks > limit) return static_cast<int>(n);
    buffer.append(block, n);
  }
  job->dataToSign = std::move(buffer);
  return 0;
}

DWORD CqemPdfJob::Prepare() {
  CqemPdfBatchSign& batch = CpdfsealerApp::Instance().EnsureBatchSigner();
  // Folders: the input file's own folder wins; a job without a temporary folder gets its own.
  const std::string inputFilesFolder = qem::pdfsealer::FolderPart(inputFileName);
  if (inputFolder.empty() || !inputFilesFolder.empty()) inputFolder = inputFilesFolder;
  batch.SetInputDir(inputFolder.c_str());
  if (tempFolder.empty()) {
    tempFolder = qem::pdfsealer::CreateJobTempFolder();
    if (tempFolder.empty()) return QEM_E_EXCEPTION;
    ownTempFolder = true;
  }
  batch.SetTempDir(tempFolder.c_str());
  if (!batch.GetOutputDir().empty()) outputFolder = batch.GetOutputDir();
  if (outputFolder.empty()) outputFolder = inputFolder;
  batch.SetOutputDir(outputFolder.c_str());

  if (!creationMode.empty()) {
    batch.SetVariable("SIG_CREATION_MODE", creationMode.c_str());
    if (creationMode == kPdfModeCreateVisible) {
      batch.SetVariable("PAGE", std::to_string(page).c_str());
      batch.SetVariable("LEFT", std::to_string(left).c_str());
      batch.SetVariable("TOP", std::to_string(top).c_str());
      batch.SetVariable("WIDTH", std::to_string(width).c_str());
      batch.SetVariable("HEIGHT", std::to_string(height).c_str());
    }
    // The field to fill is the first free one the kit finds; without the kit the name stays
    // empty and the document library takes the first free field itself.
    if (creationMode == kPdfModeFillVisible)
      batch.SetVariable("SIG_FIELDNAME", FirstEmptyFieldName(inputFileName.c_str()).c_str());
  }

  const bool timeStamp = subFilter == kPdfSubFilterTimeStamp;
  if (!timeStamp) {
    const DWORD chosen = ChooseSigner();
    if (!CqemSucceeded(chosen)) return chosen;
  }
  DWORD result = GetKit(timeStamp ? 1 : 0);
  if (result == QEM_S_OK) result = PrepareWithKit(*this, timeStamp);
  static_cast<void>(ReleaseKit());
  return result;
}
