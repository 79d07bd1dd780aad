// An about dialog with a text and a link.
#pragma once

#include <QDialog>
#include <QUrl>

namespace gui_util {

class Link;

// Shows the text and the address as a link; linkClicked() opens http and https addresses in
// the user's browser and ignores any other.
class InfoAbout : public QDialog {
  Q_OBJECT

 public:
  InfoAbout(QWidget* parent, const QString& text, const QUrl& address);

 public slots:
  void linkClicked();

 private:
  QUrl m_address;
};

// Opens the address with the desktop's browser when it is an http or https address; false
// (nothing started) for any other.
bool openWebAddress(const QUrl& address);

}  // namespace gui_util
