/*
 * Builds the verifier's window and ties its buttons to the inherited check. The folder label's
 * text is the only record of the chosen folder: selectDir writes it, checkFiles reads it back and
 * runs check, and showResults turns the stored results and status into rows, text and picture. The
 * constructor only lays out widgets, so a caller has to run check and then showResults, or
 * checkFiles, before the window has anything to show.
 */
#include "tender/tools/pelmocheck/check_dialog.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/os/folders.h"
#include "tender/tools/pelmocheck/status_pictures.h"
#include "tender/tools/pelmocheck/verifier_texts.h"

namespace pelmocheck {

CheckDialog::CheckDialog(const QString& folder, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CheckDialog"));
  QIcon icon;
  for (int size : {16, 32, 48}) icon.addPixmap(magnifierPicture(size));
  setWindowIcon(icon);
  // Captions are fetched once, here and below, so the language must be set before the dialog is
  // constructed.
  setWindowTitle(verifierText(10));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(5);

  auto* folderGroup = new QGroupBox(verifierText(18), this);
  auto* folderLayout = new QVBoxLayout(folderGroup);
  m_folder = new QLabel(QDir(folder).absolutePath(), folderGroup);
  m_folder->setObjectName(QStringLiteral("folder"));
  folderLayout->addWidget(m_folder);
  layout->addWidget(folderGroup);

  auto* resultGroup = new QGroupBox(verifierText(20), this);
  auto* resultLayout = new QHBoxLayout(resultGroup);
  m_picture = new QLabel(resultGroup);
  m_picture->setMaximumWidth(50);
  m_statusText = new QLabel(resultGroup);
  m_statusText->setObjectName(QStringLiteral("status"));
  resultLayout->addWidget(m_picture);
  resultLayout->addWidget(m_statusText);
  // The empty widget takes all the stretch, which keeps the picture and status text together at
  // the left.
  resultLayout->addWidget(new QWidget(resultGroup), 1);
  layout->addWidget(resultGroup);

  auto* listGroup = new QGroupBox(verifierText(19), this);
  auto* listLayout = new QVBoxLayout(listGroup);
  m_list = new QTreeWidget(listGroup);
  m_list->setObjectName(QStringLiteral("results"));
  m_list->setColumnCount(3);
  m_list->setHeaderLabels({verifierText(12), verifierText(13), verifierText(14)});
  m_list->setColumnWidth(0, 180);
  m_list->setColumnWidth(1, 200);
  m_list->setColumnWidth(2, 80);
  m_list->setRootIsDecorated(false);
  m_list->setAllColumnsShowFocus(true);
  // Rows stay in the order check produced them: required files, then language files, then the rest
  // of the folder.
  m_list->setSortingEnabled(false);
  listLayout->addWidget(m_list);
  layout->addWidget(listGroup, 1);

  auto* buttons = new QHBoxLayout;
  auto* dirButton = new QPushButton(verifierText(17), this);
  auto* checkButton = new QPushButton(verifierText(15), this);
  m_close = new QPushButton(verifierText(16), this);
  buttons->addWidget(dirButton);
  buttons->addWidget(checkButton);
  buttons->addWidget(m_close);
  layout->addLayout(buttons);
  connect(dirButton, &QPushButton::clicked, this, &CheckDialog::selectDir);
  connect(checkButton, &QPushButton::clicked, this, &CheckDialog::checkFiles);
  // accept ends the dialog with its finished signal, on which main quits the application.
  connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
  checkButton->setFocus();
  resize(500, 800);
}

QString CheckDialog::folder() const { return m_folder->text(); }

void CheckDialog::checkFiles() {
  // With no folder to check, the user picks one first. selectDir calls back into this method, but
  // only after filling the label, so the two don't loop.
  if (m_folder->text().isEmpty()) {
    selectDir();
    return;
  }
  check(QDir(m_folder->text()));
  showResults();
}

void CheckDialog::selectDir() {
  QString start = QDir(m_folder->text()).absolutePath();
  // The label is tested as well as start, because QDir makes an absolute path of an empty string
  // from the working directory, so start alone would not reveal an empty label.
  if (m_folder->text().isEmpty() || start.isEmpty()) start = QString::fromStdString(platform::InstallDir());
  const QString chosen = QFileDialog::getExistingDirectory(this, QString(), start, QFileDialog::ShowDirsOnly);
  // A cancelled dialog returns an empty string; the old folder and its results then stay as they
  // are.
  if (chosen.isEmpty()) return;
  m_folder->setText(QDir(chosen).absolutePath());
  if (QDir(chosen).exists()) checkFiles();
}

// Shows what the last check stored and can be called repeatedly, since the old rows are cleared
// first. Focus ends on the close button, so the keyboard can dismiss the window straight after a
// check.
void CheckDialog::showResults() {
  m_list->clear();
  m_statusText->setText(verifierText(status()));
  // The picture's object name says which one is shown.
  const bool critical = status() == kStatusCritical, ok = status() == kStatusOk;
  m_picture->setPixmap(critical ? criticalPicture() : ok ? okPicture() : problemsPicture());
  m_picture->setObjectName(critical ? QStringLiteral("ec_critical_error") : ok ? QStringLiteral("ec_no_error")
                                                                               : QStringLiteral("ec_error"));
  for (const CheckResult& result : results())
    m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{result.fileName, result.resultText, result.version}));
  m_close->setFocus();
}

}  // namespace pelmocheck
