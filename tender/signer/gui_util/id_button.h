// A push button that tells its number when clicked.
#pragma once

#include <QPushButton>

namespace gui_util {

// clickedID(id) follows every click.
class IDButton : public QPushButton {
  Q_OBJECT

 public:
  IDButton(const QString& text, int id, QWidget* parent);
  int id() const { return m_id; }

 signals:
  void clickedID(int id);

 public slots:
  void slotClicked();

 private:
  int m_id;
};

}  // namespace gui_util
