// The files opened last, kept in the settings and shown as numbered entries of the File menu.
#pragma once

#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>

#include <vector>

class QAction;
class QMenu;
class QSettings;

// The menu and the settings are not owned. Entries appear just before the separator the File
// menu inserts for them; position 0 is the most recent file.
class RecentFiles : public QObject {
  Q_OBJECT

 public:
  RecentFiles(QMenu* menu, QAction* separator, QSettings& settings, unsigned maxEntries,
              unsigned maxLength);

  const std::vector<QFileInfo>& files() const { return m_files; }
  // The menu text of one file: the parent folder, then the middle, then the end shortened to
  // at most maxLength characters.
  virtual QString displayName(const QFileInfo& file, unsigned maxLength) const;
  // Writes the list to the settings group.
  virtual void save();

 signals:
  void selected(const QFileInfo* file);

 public slots:
  // Moves the file to the front (a new one pushes out the last when the list is full).
  void update(const QFileInfo* file);

 protected slots:
  void updateMenu();
  void select(int position);

 private:
  const QString m_group = "/recent files";
  unsigned m_maxLength;
  QMenu* m_menu;
  QAction* m_separator;
  unsigned m_maxEntries;
  QSettings& m_settings;
  QList<QAction*> m_inserted;
  std::vector<QFileInfo> m_files;
};
