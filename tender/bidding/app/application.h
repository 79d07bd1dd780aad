// TX_Application: the bidding application's application object, which keeps the language code
// read at start-up.
#pragma once

#include <QApplication>
#include <QString>

namespace tendrix {

class TX_Application final : public QApplication {
 public:
  TX_Application(int& argc, char** argv) : QApplication(argc, argv) {}
  void setLanguage(const QString& code) { m_language = code; }
  const QString& language() const { return m_language; }

 private:
  QString m_language;
  QString m_spare;  // left empty by the start-up
};

}  // namespace tendrix
