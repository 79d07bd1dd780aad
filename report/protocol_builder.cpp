// The protocol builder: its sources in order, the report data filled, the XML handed back.
#include "report/protocol_builder.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "platform/automation/variant.h"
#include "platform/os/path.h"
#include "platform/os/sysinfo.h"
#include "report/property_list.h"
#include "report/report_data.h"
#include "report/report_file_name.h"
#include "report/report_save_dialog.h"
#include "report/report_ids.h"
#include "report/report_input.h"
#include "report/report_job.h"
#include "report/vreport_app.h"
#include "platform/contract/result_codes.h"

namespace {

// Turns one verification job into a protocol and, unless the output mode asks for the XML alone, a
// PDF. Build clears the app's shared report data, fills header and environment, lets the record
// passes add the signatures, writes the XML and hands it to the job object before WriteReport
// settles the path. File name and descriptions come from the job's items first; an empty item is
// filled from other sources in place, so later steps read the completed item. The output folder
// travels through the app's last report path, which must therefore be set before WriteReport runs.
constexpr DWORD kOptionReportFolder = 0x35u;

// The order of the ids is their priority: the first readable one ends the search.
bool ReadFirst(const CqemReportJobObject& job, std::initializer_list<DWORD> ids, CqemString& out) {
  for (const DWORD id : ids)
    if (job.ReadText(id, out)) return true;
  return false;
}

// The output folder: property 0x80008282 (answered with S_OK), else option 53, else the
// documents folder's "VerificationProtocols/".
CqemString OutputFolder(const CqemReportJobObject& job) {
  CqemString folder;
  if (job.IsPresent()) {
    VARIANT value;
    VariantInit(&value);
    LONG result = 0;
    // This read tests type and result alone; the text is fetched again by ReadText, so the VARIANT
    // can be cleared before either way out.
    const HRESULT hr = job.Get(QEMJOB_NP_REPORT_FILE, value, result);
    const bool given = hr == S_OK && result >= 1 && value.vt == VT_BSTR;
    VariantClear(&value);
    if (given && job.ReadText(QEMJOB_NP_REPORT_FILE, folder)) return folder;
  }
  CqemOptionsClient& options = CqemVReportApp::Instance().Options();
  if (CqemSucceeded(options.GetString(kOptionReportFolder, folder)) && !folder.IsEmpty()) return folder;
  // The documents folder's "VerificationProtocols/" (made only when a report is written there).
  char documents[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents) >= 0 && documents[0])
    folder.SetText(documents);
  else
    folder.SetText(job.IsPresent() ? "c:" : "c:\\");
  // Either slash counts as an ending: "c:" becomes "c:/VerificationProtocols/", while "c:\"
  // becomes "c:\VerificationProtocols/". The empty test keeps the index from running below zero.
  const char last = folder.IsEmpty() ? 0 : folder.GetText()[folder.GetLength() - 1];
  if (last != '\\' && last != '/') folder.AppendChar('/');
  folder.Append("VerificationProtocols/");
  return folder;
}

std::string Std(const CqemString& text) { return std::string(text.GetText(), text.GetLength()); }

// The report's path from the output folder (or the ".pdf" file it names), the save dialog
// when asked for, and the PDF written unless the output mode asks for the XML alone.
DWORD WriteReport(const CqemReportPass& pass, const CqemString& environment, const CqemString& outputMode,
                  bool askBeforeSaving) {
  CqemVReportApp& app = CqemVReportApp::Instance();
  const std::string folder = Std(app.GetLastReportPath());
  std::string path = folder;
  bool chosen = false;
  // A configured path that already names a file is used as it stands: no name is composed, no
  // dialog is shown and no folder is made.
  const bool namesFile = CqemReportNamesFile(folder);
  if (!namesFile) {
    path = CqemReportPath(folder, Std(*pass.job.Item(kQemReportFileNameItem)),
                          Std(*pass.job.Item(kQemReportSecondDescriptionItem)), Std(environment),
                          Std(pass.firstSignatory));
    if (askBeforeSaving) {
      // The dialog opens in the report folder, so it exists first.
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
      CqemString language;
      static_cast<void>(app.Options().GetString(kQemOptionLanguage, language));
      std::string answer;
      // Cancelling stops the PDF alone; Build has already handed the XML to the job object by
      // then.
      if (!CqemReportAskSavePath(path, CqemReportSaveFilter(Std(language)), answer)) return QEM_E_CANCELLED;
      path = answer;
      chosen = true;
    }
  }
  // A path picked in the dialog is written whatever the mode. Build asks for the dialog only with
  // an empty output mode, so the two cases do not meet there.
  if (!chosen && (outputMode.IsEqualText(kQemOutputXmlOnly) || outputMode.IsEqualText(kQemOutputXmlTemplate)))
    return QEM_S_OK;
  const CqemString& xml = pass.data.GetXml();
  // An empty protocol writes no file.
  if (xml.IsEmpty() || xml.IsEqualText(kQemProtocolEndMark)) return QEM_E_MEMORY;
  // The folder is made (with the documents folder above it) only when a report is written there.
  if (!namesFile && !chosen) {
    // A folder that could not be made is not reported here; it shows up as a failed write, which
    // returns QEM_E_MEMORY.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  const CqemString reportPath(path.c_str());
  app.BeginPdfReport(reportPath);
  app.BuildPdfReport(xml);
  return app.WritePdfReport(reportPath) ? QEM_S_OK : QEM_E_MEMORY;
}

DWORD Build(CqemReportJob& job) {
  CqemVReportApp& app = CqemVReportApp::Instance();
  CqemReportData& data = app.Data();
  // The data object belongs to the app and outlives this call, so it is emptied before a new
  // protocol is gathered.
  data.Clear();
  CqemReportHeader header;
  header.m_resultLetter.SetText("c");
  CqemReportEnvironment environment;
  const CqemReportJobObject& object = job.m_job;
  const bool haveJob = object.IsPresent();
  CqemReportInput input(&app.Texts());

  CqemPropertyList list;
  if (haveJob) list.Load(object);

  CqemString language;
  if (CqemSucceeded(app.Options().GetString(kQemOptionLanguage, language))) {
    // Three leading letters decide and case does not matter: "DEU" and "Deutsch" both select 0.
    // Another language sets nothing here. The choice has to precede the first text fetched below.
    if (language.StartsWithNoCase("deu"))
      data.SetLanguage(0);
    else if (language.StartsWithNoCase("eng"))
      data.SetLanguage(1);
    else if (language.StartsWithNoCase("ita"))
      data.SetLanguage(2);
  }
  // Nothing verified, until the records say otherwise, in the report's language.
  (void)data.m_texts.Get(148, header.m_summary1);

  // The data file the kernel's report call hands in (item 0x80008160) comes after the job
  // object's names: a report of a known file never says "unknownFile".
  CqemString& fileName = *job.Item(kQemReportFileNameItem);
  // The reference writes into the job's item, from which WriteReport later composes the file name.
  // Without a job object an empty name stays empty, and "unknownFile" is not used.
  if (fileName.IsEmpty() && haveJob &&
      !ReadFirst(object, {kQemReportFileNameItem, kQemReportDataFileItem, QEMJOB_NP_INPUTFILENAME}, fileName)) {
    fileName = *job.Item(kQemReportDataFileItem);
    if (fileName.IsEmpty()) fileName.SetText("unknownFile");
  }
  header.m_fileName = fileName;

  CqemString& description = *job.Item(kQemReportDescriptionItem);
  if (description.IsEmpty() && haveJob) static_cast<void>(object.ReadText(kQemReportDescriptionItem, description));
  header.m_documentDescription = description;

  CqemString& signatureDescription = *job.Item(kQemReportSignatureDescriptionItem);
  // Order of sources: the item itself, the second description item, then the job object's two
  // properties.
  if (signatureDescription.IsEmpty()) {
    const CqemString& second = *job.Item(kQemReportSecondDescriptionItem);
    if (!second.IsEmpty())
      signatureDescription = second;
    else if (haveJob)
      static_cast<void>(ReadFirst(object, {kQemReportSignatureDescriptionItem, kQemReportSignatureFileItem},
                                  signatureDescription));
  }
  header.m_signatureDescription = signatureDescription;

  // Slots used here: 0 the current local time, 1 the reference time, 2 the user name, 4 the job
  // object's second description, which WriteReport also passes to CqemReportPath.
  static_cast<void>(CqemTime::GetCurrentLocalTime().Format(environment.m_texts[0], ""));

  CqemString outputMode, validationMode;
  if (haveJob) {
    static_cast<void>(CqemReportInput::GetUserName(&object, environment.m_texts[2]));
    static_cast<void>(object.ReadText(kQemReportSecondDescriptionItem, environment.m_texts[4]));
    CqemString reference;
    if (object.ReadText(kQemReportReferenceTime, reference)) {
      CqemTime time;
      static_cast<void>(time.ReadDer(reference));
      CqemString shown;
      static_cast<void>(time.Format(shown, ""));
      shown.Replace("\r\n", "");
      environment.m_texts[1] = shown;
    }
    static_cast<void>(object.ReadText(kQemReportOutputMode, outputMode));
    static_cast<void>(object.ReadText(kQemReportValidationMode, validationMode));
  } else {
    char name[4096] = {};
    DWORD size = sizeof name;
    if (GetUserNameA(name, &size)) environment.m_texts[2].SetText(name);
  }
  // A failure to find the folder is noted and the protocol is still built; WriteReport then works
  // with whatever path the app holds.
  try {
    app.SetLastReportPath(OutputFolder(object));
  } catch (...) {
    qem::NoteCaught(__func__);
  }

  // The pass refers to the same data and header objects, so what the record passes change in them
  // is seen below; the validation mode is a copy.
  CqemReportPass pass{job, data, header, input, validationMode, CqemString(), 0};
  // The signature result takes precedence over the single properties, while the property list adds
  // its records on top of either. With neither result nor job object the protocol is written
  // without records.
  if (job.m_signatureResult)
    CqemAddSignerRecords(pass);
  else if (haveJob)
    CqemAddPropertyRecords(pass);
  if (list.Find(kQemReportSignatureCount)) CqemAddPropertyListRecords(pass, list);

  // The header is stored after the record passes because they can still change it through the
  // pass, and the XML is written once both parts are in.
  data.SetEnvironment(environment);
  data.SetHeader(header);
  data.WriteXml(outputMode);

  if (haveJob) {
    // The mark is removed from a copy; the data's own XML keeps it for WriteReport's test for an
    // empty protocol.
    CqemString handed(data.GetXml());
    handed.Replace(kQemProtocolEndMark, "");
    object.WriteText(QEMJOB_NP_REPORT_XML, handed);
  }
  const bool askBeforeSaving = job.m_signatureResult && outputMode.IsEmpty();
  return WriteReport(pass, environment.m_texts[4], outputMode, askBeforeSaving);
}

}  // namespace

DWORD BuildVerificationProtocol(CqemReportJob* job) {
  // Build dereferences the job, so null has to be answered first.
  if (!job) return QEM_E_NULL_POINTER;
  return qem::Guard(__func__, [&] { return Build(*job); });
}
