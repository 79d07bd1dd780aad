// CqemDlgPpPropQem (template 104): every program and library of the installation folder with
// its file version, the page of the kernel's product information sheet.
//
// The suite's binaries are the files that carry a version record (ELF section .qemver): the
// programs without an extension and the ".so" libraries and modules alike; files without a
// record get no row. Rows are sorted by name (the folder's own order means nothing here).
#pragma once

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QTreeWidget;

// The rows of the folder: file name as found, "major.minor.build.revision".
std::vector<std::pair<std::string, std::string>> CqemInstalledComponents(const std::string& folder);

class CqemDlgPpPropQem final : public QWidget {
 public:
  // folder empty: the kernel's installation folder.
  explicit CqemDlgPpPropQem(QWidget* parent, const std::string& folder = {});
  QTreeWidget* List() const noexcept { return m_list; }

 private:
  QTreeWidget* m_list;
};
