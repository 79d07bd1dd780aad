// The message boxes of the bidding application: caption, text, German button texts, default
// and Escape button. Standard buttons carry the texts, so a dialog script answers them by id.
#pragma once

#include <QMessageBox>
#include <QString>

namespace tendrix {

struct TX_BoxButton {
  QMessageBox::StandardButton button;
  QString text;
};

// The button pressed; escape (or NoButton when there is none) when the box was closed. The
// object name tells the boxes apart (dialog scripts match it; the caption is "Tendrix" for all).
QMessageBox::StandardButton showBox(const char* objectName, QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, std::initializer_list<TX_BoxButton> buttons,
                                    QMessageBox::StandardButton defaultButton,
                                    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton);
// One OK button.
void showInformation(const char* objectName, QWidget* parent, const QString& caption, const QString& text);
void showWarning(const char* objectName, QWidget* parent, const QString& caption, const QString& text);

}  // namespace tendrix
