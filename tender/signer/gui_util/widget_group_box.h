// A group box that owns the row widgets put into it.
#pragma once

#include <vector>

#include <QGroupBox>
#include <QPointer>

namespace gui_util {

class WidgetGroupBox : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;
  // Appends the widget to the owned rows and shows it.
  void addWidget(QWidget* widget);
  // Deletes the rows, last first (rows deleted elsewhere skipped), and forgets them.
  void clearWidgets();
  int count() const { return static_cast<int>(m_widgets.size()); }

 private:
  std::vector<QPointer<QWidget>> m_widgets;  // a row deleted elsewhere reads null
};

}  // namespace gui_util
