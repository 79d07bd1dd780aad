// The report's trust anchors from the installation's sources.
#include "report/report_trust_anchors.h"

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/trust/trust_anchors.h"
#include "core/trust/trust_list_import.h"
#include "platform/os/file.h"
#include "report/report_ids.h"
#include "report/vreport_app.h"

namespace {

// Rebuilds a certificate list from three sources in turn and judges the outcome only by whether
// the list holds anything at the end. The result of each load is dropped, so a source that reports
// failure does not keep the next one from being read.
constexpr BYTE kTrustListLevel = 6;
constexpr BYTE kRootStoreLevel = 2;
constexpr BYTE kFolderKind = 1;
constexpr BYTE kFolderLevel = 1;

}  // namespace

DWORD LoadReportTrustAnchors(CqemCertList& list) {
  list.DeleteAll();
  static_cast<void>(CqemLoadTrustLists(list, kTrustListLevel));
  static_cast<void>(list.LoadFromSystemStore("Root", nullptr, 0xFFFFFFFFu, 0, kRootStoreLevel));
  CqemString folder;
  if (CqemSucceeded(CqemVReportApp::Instance().Options().GetString(kQemOptionCertificateFolder, folder)) &&
      !folder.IsEmpty()) {
    if (!CqemVReportApp::FileExists(folder.GetText())) static_cast<void>(CreateDirectoryA(folder.GetText(), nullptr));
    // The folder text is not empty here, so the last index is valid. "/opt/certs" becomes
    // "/opt/certs/"; a path that already ends in either separator stays as it is.
    const char last = folder.GetText()[folder.GetLength() - 1];
    if (last != '\\' && last != '/') folder.AppendChar('/');
    static_cast<void>(list.LoadFolder(folder.GetText(), kFolderKind, kFolderLevel));
    static_cast<void>(CqemLoadZipFolders(list, folder.GetText(), kFolderKind, kFolderLevel));
  }
  return list.GetCount() > 0 ? QEM_S_OK : 0;
}
