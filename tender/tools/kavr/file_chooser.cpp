/*
 * Joins a line edit and a button into one widget, with the edit's text as the only store of the
 * file name. Typing, setFileName() and the dialog all change that text, and its change signal
 * announces the new name.
 */
#include "tender/tools/kavr/file_chooser.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kavr {

FileChooser::FileChooser(QWidget* parent) : QWidget(parent) {
  setObjectName("FileChooser");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_lineEdit = new QLineEdit(this);
  m_lineEdit->setObjectName("filechooser_lineedit");
  layout->addWidget(m_lineEdit);
  m_button = new QPushButton(QStringLiteral("..."), this);
  m_button->setObjectName("filechooser_button");
  // Measured in the button's own font, so the width follows the font size.
  m_button->setFixedWidth(QFontMetrics(m_button->font()).horizontalAdvance(QStringLiteral(" ... ")));
  layout->addWidget(m_button);
  setFocusProxy(m_lineEdit);
  connect(m_lineEdit, &QLineEdit::textChanged, this, &FileChooser::fileNameChanged);
  connect(m_button, &QPushButton::clicked, this, &FileChooser::chooseFile);
}

QString FileChooser::fileName() const { return m_lineEdit->text(); }

// Also emits fileNameChanged, but only if the text differs from the present one.
void FileChooser::setFileName(const QString& fileName) { m_lineEdit->setText(fileName); }

void FileChooser::setMode(Mode mode) { m_mode = mode; }

void FileChooser::setFilter(const QString filter) { m_filter = filter; }

QString FileChooser::askForFile() {
  // The filter applies to files only; folder mode ignores it.
  if (m_mode == Directory) return QFileDialog::getExistingDirectory(this, QString(), m_lineEdit->text());
  return QFileDialog::getOpenFileName(this, QString(), m_lineEdit->text(), m_filter);
}

void FileChooser::chooseFile() {
  const QString answer = askForFile();
  // Cancelling keeps the present name.
  if (answer.isEmpty()) return;
  m_lineEdit->setText(answer);
  // setText() is silent when the same file is picked again, so this line announces that case too.
  // A new name is announced twice, and receivers must cope with the repeat.
  emit fileNameChanged(answer);
}

}  // namespace kavr
