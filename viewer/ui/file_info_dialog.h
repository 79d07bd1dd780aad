// CDlgFileInfo (dialog 147): name, date and size of the document's file and a short summary
// (signed or not, pages, encryption, the document's message). A document handed over in shared
// memory shows the time of display and a marker instead of the file name.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/suite/ctl/dialog.h"

class CPDFViewDoc;
class QLabel;

namespace qem::viewer {

struct FileInfoFacts {
  std::string path{};               // empty for a document in shared memory
  bool signedFlag = false;          // the document's signed flag
  CPDFViewDoc* pdf = nullptr;       // the reader of a PDF document
  int tiffPages = -1;               // the TIFF structure's page count; -1 without one
  bool plainText = false;           // the text analysis found plain text
  std::string message{};            // the document's message text
  bool sharedPresent = false;       // data handed over in shared memory
  std::int64_t sharedSize = 0;
  bool noRecentList = false;        // the application's flag: no file name is shown
  std::time_t now = 0;              // the time of display (0: now)
};

struct FileInfoTexts {
  std::string date;
  std::string name;
  std::string size;
  std::string summary;
  bool fileError = false;  // the file could not be opened (text 1009 is shown)
};

inline constexpr char kSharedMemoryName[] = "- gesichert \xC3\xBC" "bergebene Daten -";

FileInfoTexts BuildFileInfo(const FileInfoFacts& facts, const std::function<std::string(UINT)>& text);

}  // namespace qem::viewer

class CDlgFileInfo final : public CqemDialog {
 public:
  static constexpr UINT kTemplate = 147;
  CDlgFileInfo(const qem::viewer::FileInfoTexts& texts, const std::function<std::string(UINT)>& text,
               QWidget* parent = nullptr);
  QLabel* Summary() const noexcept { return m_summary; }

 private:
  QLabel* m_summary = nullptr;  // 1024
};
