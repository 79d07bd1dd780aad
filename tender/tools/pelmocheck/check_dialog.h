// The verifier's window: the folder, the overall result with its picture, one row per checked
// file, and the buttons to choose a folder, check again and close.
#pragma once

#include <QDialog>

#include "tender/tools/pelmocheck/pelmoware_verificator.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace pelmocheck {

class CheckDialog final : public QDialog, public PelmowareVerificator {
  Q_OBJECT
 public:
  explicit CheckDialog(const QString& folder, QWidget* parent = nullptr);

  void showResults();
  QString folder() const;

 public slots:
  void checkFiles();
  void selectDir();

 private:
  QLabel* m_folder;
  QLabel* m_picture;
  QLabel* m_statusText;
  QTreeWidget* m_list;
  QPushButton* m_close;
};

}  // namespace pelmocheck
