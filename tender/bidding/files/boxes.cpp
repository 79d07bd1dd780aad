/*
 * Builds a message box from a list of buttons with their own texts, runs it modally and turns the
 * pressed button back into its standard id; the two shorthand functions take the same path with a
 * single OK button.
 */
#include "tender/bidding/files/boxes.h"

#include <QAbstractButton>

namespace tendrix {

QMessageBox::StandardButton showBox(const char* objectName, QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, std::initializer_list<TX_BoxButton> buttons,
                                    QMessageBox::StandardButton defaultButton,
                                    QMessageBox::StandardButton escapeButton) {
  QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
  box.setObjectName(QString::fromLatin1(objectName));
  for (const TX_BoxButton& entry : buttons) {
    box.addButton(entry.button);
    // The text can be set only once addButton has made the button.
    box.button(entry.button)->setText(entry.text);
  }
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  if (escapeButton != QMessageBox::NoButton) box.setEscapeButton(escapeButton);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // No pressed button to name, so the caller's escape answer stands, even when it is NoButton.
  if (!clicked) return escapeButton;
  return box.standardButton(clicked);
}

void showInformation(const char* objectName, QWidget* parent, const QString& caption, const QString& text) {
  // OK is default and escape button at once, so Enter and Escape both end the box.
  showBox(objectName, parent, QMessageBox::Information, caption, text, {{QMessageBox::Ok, QStringLiteral("OK")}},
          QMessageBox::Ok, QMessageBox::Ok);
}

void showWarning(const char* objectName, QWidget* parent, const QString& caption, const QString& text) {
  showBox(objectName, parent, QMessageBox::Warning, caption, text, {{QMessageBox::Ok, QStringLiteral("OK")}},
          QMessageBox::Ok, QMessageBox::Ok);
}

}  // namespace tendrix
