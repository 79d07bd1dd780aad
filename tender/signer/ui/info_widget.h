// The information panel right of the tabs: the selected item's rows in the "File information"
// box, the comment editor for items whose comment the bidder may change, and a strip with a
// picture and the item's help text.
#pragma once

#include <QLabel>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <ctime>

#include "tender/signer/gui_util/widget_group_box.h"
#include "tender/signer/model/operation_record.h"
#include "tender/signer/ui/doku_item_proxy.h"

class QVBoxLayout;

// One row of the panel: a label and a read-only value, above each other or side by side.
class MyLabel : public QWidget {
  Q_OBJECT

 public:
  struct Line {
    QString label;
    QString value;
    int labelWidth = 70;
    int labelHeight = 20;
    int valueWidth = 130;
    int valueHeight = 20;
    bool fixed = true;
  };

  // A vertical row filled from the line.
  MyLabel(QWidget* parent, const Line& line);
  // An empty row, vertical or horizontal.
  MyLabel(bool vertical, QWidget* parent);
  void setLine(const Line& line);
  QLabel* label() const { return m_label; }
  QTextEdit* value() const { return m_value; }

  // 14 pixels per line plus 10, for 2 to 15 lines (line feeds plus one).
  static int valueHeightFor(const QString& value);

 private:
  QLabel* m_label;
  QTextEdit* m_value;
};

class InfoWidget : public QWidget {
  Q_OBJECT

 public:
  explicit InfoWidget(QWidget* parent);

  // Rebuilds only for another item, a changed one, or once after setRefreshWanted.
  void showItem(ALock& operation, const ProxyRef& item);
  void refresh(ALock& operation, const ProxyRef& item);
  void setRefreshWanted(bool wanted) { m_refreshWanted = wanted; }

  const ProxyRef& currentItem() const { return m_current; }
  int rebuildCount() const { return m_rebuilds; }
  gui_util::WidgetGroupBox* rowBox() const { return m_rowBox; }
  QTextEdit* commentEditor() const { return m_editor; }
  MyLabel* bottomStrip() const { return m_strip; }

 public slots:
  void slotTextChanged();

 private:
  std::clock_t m_shownAt = 0;
  ProxyRef m_current;
  bool m_refreshWanted = false;
  gui_util::WidgetGroupBox* m_rowBox;
  QTextEdit* m_editor;
  MyLabel* m_strip;
  QVBoxLayout* m_column;
  QWidget* m_spacer;
  int m_rebuilds = 0;
};
