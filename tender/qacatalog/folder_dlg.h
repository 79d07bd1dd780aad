// The right-hand panels for a folder and for the catalogue's root: the counts of questions and
// knock-out criteria below it with a link to the first unanswered question, and for the root
// the tender's header above them. Snapshots: built once, replaced on the next selection.
#pragma once

#include <QString>
#include <QTextEdit>
#include <QWidget>

#include "tender/qacatalog/element_access.h"
#include "tender/qacatalog/folder_statistics.h"

class QGroupBox;
class QLabel;

namespace gui_util {
class Link;
}

namespace qacatalog {

class QAItem;
class RootFolderItem;

// A frameless, read-only text view on the parent's background.
class ReadOnlyTextView : public QTextEdit {
 public:
  ReadOnlyTextView(QWidget* parent, const char* name);
};

// A titled box with one read-only text.
class TextPanel : public QWidget {
 public:
  TextPanel(int minimumHeight, int maximumHeight, QWidget* parent, const char* name);
  void setText(const QString& text);
  void setTitle(const QString& title);
  QString text() const;
  QString title() const;

 private:
  QGroupBox* m_box;
  ReadOnlyTextView* m_view;
};

class FolderDlg : public QWidget {
  Q_OBJECT

 public:
  FolderDlg(FolderStatistics statistics, QAItem* item, QWidget* parent, const char* name, bool isRoot);
  // The link to the first unanswered question; null when every question is answered.
  gui_util::Link* link() const { return m_link; }

 public slots:
  void selectNextUnansweredQuestion();

 protected slots:
  void languageChange();

 private:
  QAItem* m_item;
  bool m_isRoot;
  QString m_title;
  QLabel* m_heading;
  QLabel* m_captions[7];
  gui_util::Link* m_link = nullptr;
};

class RootFolderDlg : public QWidget {
  Q_OBJECT

 public:
  RootFolderDlg(RootFolderItem* item, QWidget* parent, const char* name);
  FolderDlg* folderPanel() const { return m_folder; }
  // measure, service, place, bidding number, award procedure; null when not built.
  TextPanel* headerPanel(int index) const { return m_panels[index]; }

 protected slots:
  void languageChange();

 private:
  RootFolderItem* m_item;
  NodePtr m_element;
  QGroupBox* m_box;
  TextPanel* m_panels[5] = {};
  FolderDlg* m_folder = nullptr;
};

}  // namespace qacatalog
