// A clickable label drawn as a link.
#pragma once

#include <QLabel>

namespace gui_util {

// Blue, italic and underlined, 8 points in the family "Arial" translates to (context
// "gui_util::Link"), pointing-hand cursor; any mouse press emits clicked() and goes no further.
class Link : public QLabel {
  Q_OBJECT

 public:
  Link(const QString& text, QWidget* parent);
  void setItalic(bool italic);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace gui_util
