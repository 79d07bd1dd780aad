/*
 * Chooses between a modal Qt dialog and standard error by looking at the environment, and does
 * nothing for an empty collector.
 */
#include "tender/tools/gaebconv/message_dialog.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "tender/tools/gaebconv/converter_messages.h"

namespace gaebconv {

namespace {

// One non-empty variable is enough. QT_QPA_PLATFORM counts too, since it can name a Qt platform
// that needs no display.
bool displayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

void showMessages(const MessageCollector& messages, int argc, char** argv) {
  if (messages.messageTextLength() == 0) return;
  if (!displayAvailable()) {
    for (const std::string& line : messages.lines()) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return;
  }
  // Created only after the display check, because Qt ends the process when it can't start a
  // platform plugin. It is declared before the dialog, so it outlives every widget.
  QApplication application(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Gaebconv"));
  // The layout and widgets belong to the dialog, which deletes them when it goes out of scope.
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QPlainTextEdit(&dialog);
  text->setObjectName(QStringLiteral("messages"));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  QString joined;
  for (const std::string& line : messages.lines()) joined += QString::fromStdString(line) + QLatin1Char('\n');
  text->setPlainText(joined);
  layout->addWidget(text);
  layout->addWidget(new QLabel(QString(), &dialog));
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  dialog.resize(620, 380);
  dialog.exec();
}

}  // namespace gaebconv
