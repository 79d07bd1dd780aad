/*
 * Builds the whole window in the constructor and leaves the rest to signals: the chooser's
 * fileNameChanged decides whether saving is possible, and the two buttons end the dialog as
 * accepted or rejected. Nothing is stored here; the path stays in the chooser, where fileName()
 * reads it.
 */
#include "tender/tools/kavr/select_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tender/tools/kavr/file_chooser.h"

namespace kavr {

SelectDialog::SelectDialog(const QString& initialFileName, const QString& filter, QWidget* parent,
                           FileChooser* chooser)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      m_initialFileName(initialFileName) {
  setObjectName("SelectDialog");
  setWindowIcon(QIcon(QCoreApplication::applicationDirPath() + "/zyl.png"));
  setWindowTitle(QStringLiteral("KAVR DazaDuvo"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* intro = new QLabel(
      QStringLiteral("Wählen Sie ein Softwarezertifikat für die Verwendung mit Varentek aus. "
                     "Das Zertifikat muss als PFX- oder P12-Datei vorliegen."),
      this);
  intro->setWordWrap(true);
  intro->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  layout->addWidget(intro);
  layout->addSpacing(16);
  layout->addStretch();
  layout->addWidget(new QLabel(QStringLiteral("Zertifikatsdatei:"), this));
  m_chooser = chooser ? chooser : new FileChooser(this);
  // A chooser passed in becomes the dialog's child and is deleted with it, so it must be on the
  // heap.
  m_chooser->setParent(this);
  m_chooser->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Filled in before fileNameChanged is connected, so the initial path does not reach
  // enableSaveButton().
  m_chooser->setFileName(initialFileName);
  m_chooser->setFilter(filter);
  layout->addWidget(m_chooser);
  layout->addSpacing(16);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  row->addStretch();
  m_saveButton = new QPushButton(QStringLiteral("&Speichern"), this);
  m_saveButton->setDefault(true);
  m_saveButton->setEnabled(false);
  row->addWidget(m_saveButton);
  m_cancelButton = new QPushButton(QStringLiteral("&Abbrechen"), this);
  row->addWidget(m_cancelButton);
  layout->addLayout(row);
  connect(m_saveButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_chooser, &FileChooser::fileNameChanged, this, &SelectDialog::enableSaveButton);
}

QString SelectDialog::fileName() const { return m_chooser->fileName(); }

void SelectDialog::enableSaveButton(const QString& newFileName) {
  // Compared as plain text with the path given at construction, so two spellings of the same file
  // count as different.
  m_saveButton->setEnabled(newFileName != m_initialFileName);
}

}  // namespace kavr
