// The installed components page: the folder's files with version records, in a two-column list.
#include "kernel/dialogs/components_page.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "kernel/base/kernel_statics.h"
#include "kernel/dialogs/dialog_texts.h"
#include "platform/os/version_record.h"

namespace {

// Lists the regular files of a folder that carry a version record and shows name and version in a
// tree. CqemInstalledComponents gathers and sorts the rows, with VersionText reading each version;
// the page's constructor turns them into items once, so later changes in the folder do not appear.
constexpr int kNameColumnWidth = 160;

std::string VersionText(const std::string& path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return {};
  std::string block(size, '\0');
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return {};
  void* value = nullptr;
  UINT length = 0;
  // Without the root block the version is empty, but the file keeps its row, since the caller
  // tests only for the size of the record.
  if (!VerQueryValueA(block.data(), "\\", &value, &length) || !value) return "";
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  char text[64];
  // Each 32-bit half holds two 16-bit numbers: 0x00020005 in the upper half prints as 2.5. The
  // longest result has 23 characters, well within the buffer.
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", fixed->dwFileVersionMS >> 16,
                fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
                fixed->dwFileVersionLS & 0xFFFF);
  return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> CqemInstalledComponents(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives no rows instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error)) continue;
    const std::string path = entry.path().string();
    DWORD handle = 0;
    if (GetFileVersionInfoSizeA(path.c_str(), &handle) == 0) continue;
    rows.emplace_back(entry.path().filename().string(), VersionText(path));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

CqemDlgPpPropQem::CqemDlgPpPropQem(QWidget* parent, const std::string& folder)
    : QWidget(parent) {
  setObjectName("CqemDlgPpPropQem");
  setWindowTitle("Varentek Quillbox");
  auto* layout = new QVBoxLayout(this);
  m_list = new QTreeWidget(this);
  m_list->setObjectName("559");
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setHeaderLabels({CqemDialogText(5417, "Datei"), CqemDialogText(5418, "Version")});
  m_list->header()->resizeSection(0, kNameColumnWidth);
  layout->addWidget(m_list);
  // An empty argument selects the kernel's own folder.
  const std::string where = folder.empty() ? std::string(CqemKernelFolder().GetText()) : folder;
  for (const auto& [name, version] : CqemInstalledComponents(where))
    new QTreeWidgetItem(m_list, {QString::fromStdString(name), QString::fromStdString(version)});
  if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));
}
