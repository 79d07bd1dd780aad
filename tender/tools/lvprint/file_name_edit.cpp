/*
 * Joins a line edit and a browse button into one widget whose only state of the name is the edit's
 * text. A click runs browse, which starts from that text, asks through an open or a save dialog as
 * the constructor chose, and writes the result back into the edit.
 */
#include "tender/tools/lvprint/file_name_edit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "tender/signer/gui_util/save_file_dialog.h"

namespace lvprint {

FileNameEdit::FileNameEdit(QWidget* parent, bool openDialog, const QString& filter, const QString& caption)
    : QWidget(parent), m_openDialog(openDialog), m_filter(filter), m_caption(caption) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  m_edit = new QLineEdit(this);
  m_edit->setMinimumWidth(300);
  m_browse = new QPushButton(QStringLiteral("Durchsuchen..."), this);
  layout->addWidget(m_edit);
  layout->addWidget(m_browse);
  connect(m_browse, &QPushButton::clicked, this, &FileNameEdit::browse);
}

// Paths keep "/" on this platform, so the name is set as it is.
void FileNameEdit::setFileName(const QString& name) { m_edit->setText(name); }

QString FileNameEdit::fileName() const { return m_edit->text(); }

void FileNameEdit::browse() {
  const QString start = m_edit->text();
  QString picked;
  if (m_openDialog) {
    QFileDialog dialog(this, m_caption, start, m_filter);
    dialog.setObjectName(QStringLiteral("browse"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) picked = dialog.selectedFiles().first();
  } else {
    picked = gui_util::getSaveFileName(start, m_filter, this, "browse", m_caption, nullptr);
  }
  setFileName(picked);
  // Emitted after the edit holds the new name, so a connected slot can already read it through
  // fileName; typing or calling setFileName does not emit it.
  if (!picked.isEmpty()) emit chosen();
}

}  // namespace lvprint
