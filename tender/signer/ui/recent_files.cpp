// The recent-files list of the File menu.
#include "tender/signer/ui/recent_files.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

#include "tender/signer/model/package/package_temp_folder.h"

namespace {

// A working copy in a package's private folder (the bidding wizard's signed and encrypted
// copies) goes with that folder: it never enters the list, where it would be met gone.
bool InWorkingFolder(const QFileInfo& file) {
  // Looks for the marker in the file's own folder and then in each one above it, so a copy several
  // levels below the package's folder is found too. At the root cdUp() fails, which ends the
  // search.
  for (QDir dir = file.absoluteDir();;) {
    if (QFileInfo::exists(dir.filePath(QString::fromLatin1(tenmark::PackageTempFolder::kMarkerName))))
      return true;
    if (!dir.cdUp()) return false;
  }
}

}  // namespace

RecentFiles::RecentFiles(QMenu* menu, QAction* separator, QSettings& settings, unsigned maxEntries,
                         unsigned maxLength)
    : m_maxLength(maxLength),
      m_menu(menu),
      m_separator(separator),
      m_maxEntries(maxEntries),
      m_settings(settings) {
  // The settings object is shared with its owner, so each beginGroup needs its endGroup; otherwise
  // later keys of others would land in this group.
  m_settings.beginGroup(m_group);
  for (const QString& key : m_settings.childKeys())
    m_files.emplace_back(m_settings.value(key).toString());
  m_settings.endGroup();
  // The entries are rebuilt each time the menu opens, so update() need not touch the menu. Without
  // a menu the list is still kept and saved.
  if (m_menu) connect(m_menu, &QMenu::aboutToShow, this, &RecentFiles::updateMenu);
}

void RecentFiles::update(const QFileInfo* file) {
  if (!file || InWorkingFolder(*file)) return;
  const QString path = file->absoluteFilePath();
  // Compares absolute paths as text, with case; links are not resolved.
  const auto found = std::find_if(m_files.begin(), m_files.end(), [&](const QFileInfo& entry) {
    return QString::compare(entry.absoluteFilePath(), path, Qt::CaseSensitive) == 0;
  });
  // Copied before the list changes: the pointer may lead into m_files itself, as the one that
  // select() emits does, and would dangle after the erase.
  QFileInfo entry = *file;
  if (found == m_files.end()) {
    // A limit of 0 means no limit. With a limit of 3 and the list a, b, c, a new d gives d, a, b,
    // while opening c again gives c, a, b.
    if (m_maxEntries > 0 && m_files.size() >= m_maxEntries) m_files.pop_back();
  } else {
    m_files.erase(found);
  }
  m_files.insert(m_files.begin(), entry);
  save();
}

// Keys are the positions, "0" being the newest. Writing over them is enough, since update() never
// shortens the list.
void RecentFiles::save() {
  m_settings.beginGroup(m_group);
  for (size_t i = 0; i < m_files.size(); ++i)
    m_settings.setValue(QString::number(i), m_files[i].absoluteFilePath());
  m_settings.endGroup();
  m_settings.sync();
}

void RecentFiles::updateMenu() {
  if (!m_menu) return;
  // Only the actions added here are taken out; the menu's other entries stay.
  for (QAction* action : m_inserted) {
    m_menu->removeAction(action);
    delete action;
  }
  m_inserted.clear();
  if (m_files.empty()) {
    // An empty list shows one disabled entry, tracked like the others so that the next opening
    // removes it.
    auto* none = new QAction(tr("Recent Files"), m_menu);
    none->setEnabled(false);
    m_menu->insertAction(m_separator, none);
    m_inserted << none;
    return;
  }
  for (size_t i = 0; i < m_files.size(); ++i) {
    auto* action = new QAction(
        "&" + QString::number(i) + " " + displayName(m_files[i], m_maxLength), m_menu);
    // Captured by value, as the loop variable is gone when the action is triggered.
    const int position = static_cast<int>(i);
    connect(action, &QAction::triggered, this, [this, position] { select(position); });
    m_menu->insertAction(m_separator, action);
    m_inserted << action;
  }
}

void RecentFiles::select(int position) {
  if (position < 0 || position >= static_cast<int>(m_files.size())) return;
  // The pointer leads into m_files and holds only until the list changes.
  emit selected(&m_files[static_cast<size_t>(position)]);
}

QString RecentFiles::displayName(const QFileInfo& file, unsigned maxLength) const {
  const qsizetype limit = static_cast<qsizetype>(maxLength);
  QString text = file.absoluteFilePath();
  // First the last folder, then everything between the root and the file name become "/...".
  for (const char* pattern : {"/.+(/.+)/.+$", "(/.+)/.+$"}) {
    // Shortens no further than needed. "/home/u/projects/site/a.pdf" has 27 characters: a limit of
    // 26 gives "/home/u/projects/.../a.pdf", a limit of 12 goes on to "/.../a.pdf".
    if (text.size() <= limit) break;
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    const QString part = match.captured(1);
    if (match.hasMatch() && !part.isEmpty()) text.replace(part, "/...");
  }
  // Last resort, cutting the file name as well: a limit of 8 makes "/.../a.pdf" into "/.../...".
  // The lower bound of 0 matters because left() returns the whole text for a negative length.
  if (text.size() > limit) text = text.left(std::max<qsizetype>(limit - 3, 0)) + "...";
  return QDir::toNativeSeparators(text);
}
