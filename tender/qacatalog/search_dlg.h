// The non-modal "Text search": finds the questions whose label or question text contains the
// typed text, in the whole catalogue or below the current item, and steps through them.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

namespace qacatalog {

class QAItem;
class QuestionView;

enum SearchOptions : unsigned {
  kWholeCatalogue = 0x01,
  kCaseSensitive = 0x02,
  kForward = 0x04,
  kBackward = 0x08,
  kWholeWords = 0x10,
  kSelectedArea = 0x20,
};

// Whether the text holds the search text under the options. Whole words: the text taken
// literally between word boundaries, always case-sensitive.
bool searchTextMatches(const QString& text, const QString& searchText, unsigned options);

class SearchDlg : public QDialog {
  Q_OBJECT

 public:
  SearchDlg(QuestionView* view, QWidget* parent, const char* name);
  const QList<QAItem*>& matches() const { return m_matches; }
  int currentIndex() const { return m_current; }

 public slots:
  void searchBtnClicked();
  void searchResumeBtnClicked();
  void cancelBtnClicked();
  void searchTextChanged(const QString& text);

 protected slots:
  void languageChange();

 private:
  void readOptions();
  void showCurrent();
  bool matches(const QAItem* item, const QString& text) const;
  static void collect(QTreeWidgetItem* start, QList<QAItem*>& into);
  void notFound();
  bool askToWrap(const char* text);

  QuestionView* m_view;
  unsigned m_options = kWholeCatalogue | kForward;
  QList<QAItem*> m_all;
  QList<QAItem*> m_area;
  QList<QAItem*> m_matches;
  int m_current = 0;

  QLabel* m_label;
  QLineEdit* m_text;
  QGroupBox* m_direction;
  QRadioButton* m_forward;
  QRadioButton* m_backward;
  QGroupBox* m_optionsBox;
  QCheckBox* m_selectedArea;
  QCheckBox* m_caseSensitive;
  QCheckBox* m_wholeWords;
  QPushButton* m_search;
  QPushButton* m_continue;
  QPushButton* m_cancel;
};

}  // namespace qacatalog
