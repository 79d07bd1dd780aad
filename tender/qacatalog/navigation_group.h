// The four buttons below the answer area: previous item, next question, first and last item of
// the current section. They only change the tree's current item.
#pragma once

#include <QWidget>

class QPushButton;
class QGroupBox;
class QTreeWidgetItem;

namespace qacatalog {

class QuestionView;

class NavigationGroup : public QWidget {
  Q_OBJECT

 public:
  NavigationGroup(QuestionView* view, QWidget* parent, const char* name);

 public slots:
  void nextBtnClicked();
  void backBtnClicked();
  void toStartBtnClicked();
  void toEndBtnClicked();

 protected slots:
  void languageChange();

 private:
  void select(QTreeWidgetItem* item);

  QuestionView* m_view;
  QGroupBox* m_group;
  QPushButton* m_back;
  QPushButton* m_next;
  QPushButton* m_toStart;
  QPushButton* m_toEnd;
};

}  // namespace qacatalog
