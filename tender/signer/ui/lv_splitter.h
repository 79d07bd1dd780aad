// Two package views one above the other; the lower starts collapsed.
#pragma once

#include <QSplitter>

class DokuListView;
class QTreeWidgetItem;

class LVSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit LVSplitter(QWidget* parent);

  DokuListView* upper() const { return m_upper; }
  DokuListView* lower() const { return m_lower; }
  DokuListView* currentView() const { return m_current; }
  QTreeWidgetItem* selectedItem() const { return m_selected; }
  // The handle at two thirds of the height.
  void showLower();

 public slots:
  void selectItem(QTreeWidgetItem* item);

 private:
  DokuListView* m_upper;
  DokuListView* m_lower;
  DokuListView* m_current;
  QTreeWidgetItem* m_selected = nullptr;
};
