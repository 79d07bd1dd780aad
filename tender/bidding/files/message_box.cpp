/*
 * Builds a dialog from a read-only text field above a centred OK button. showText replaces the
 * whole content and then blocks in exec until the dialog is closed, so one instance can show
 * several reports in turn.
 */
#include "tender/bidding/files/message_box.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tendrix {

TX_MessageBox::TX_MessageBox(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  setObjectName(QString::fromLatin1(name ? name : "TX_MessageBox"));
  setModal(modal);
  m_textMessages = new QTextEdit(this);
  m_textMessages->setObjectName(QStringLiteral("textMessages"));
  m_textMessages->setReadOnly(true);
  m_pushOk = new QPushButton(this);
  m_pushOk->setObjectName(QStringLiteral("pushOk"));
  m_pushOk->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_pushOk);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_textMessages);
  layout->addLayout(buttons);
  setMinimumSize(600, 480);
  // Sets the button's text, so it must run after m_pushOk was created.
  languageChange();
  connect(m_pushOk, &QPushButton::clicked, this, &TX_MessageBox::pushOk_clicked);
}

void TX_MessageBox::languageChange() {
  setWindowTitle(tr("Meldungen"));
  m_pushOk->setText(tr("OK"));
}

int TX_MessageBox::showText(const QByteArray& text) { return showText(QString::fromLatin1(text)); }

int TX_MessageBox::showText(const QString& text) {
  // Interprets markup: plain text needs escaping first, as protocolToHtml does it, or its line
  // feeds collapse into blanks.
  m_textMessages->setHtml(text);
  show();
  return exec();
}

// Answers the full HTML document Qt generates, not the string given to showText.
QString TX_MessageBox::text() const { return m_textMessages->toHtml(); }

void TX_MessageBox::pushOk_clicked() { done(QDialog::Accepted); }

}  // namespace tendrix
