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

// The button pressed; escape (or NoButton when there is none) when the box was closed.
QMessageBox::StandardButton showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, std::initializer_list<TX_BoxButton> buttons,
                                    QMessageBox::StandardButton defaultButton,
                                    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton);
// One OK button.
void showInformation(QWidget* parent, const QString& caption, const QString& text);
void showWarning(QWidget* parent, const QString& caption, const QString& text);

}  // namespace tendrix
