// Shared by the encryption tests: the certificate store that makes the test PKI's openers
// trusted, packages naming openers (with a stray and a bidder's certificate that never count)
// and the RecipientInfos of an envelope.
#pragma once

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>

#include <deque>

#include "tender/libs/util/pelmo_c.h"
#include "tender/signer/ui/tests/opener_trust.h"
#include "tender/signer/ui/tests/views_test_support.h"
#include "testing/command.h"
#include "testing/pki/test_pki.h"

namespace encryption_test {

using qem::testing::PkiFile;
using qem::testing::RunCommand;

// The trusted root, ca1 and the two openers in a store the manager reads (opener_trust.h).
inline void InstallCertStore() { ASSERT_TRUE(InstallOpenerTrust()); }

// A package naming the openers in its openers' folder, with a stray certificate beside it and
// the bidder's own in a placeholder folder.
inline std::string OpenersKeyTable(const std::vector<std::string>& openers) {
  std::string folder;
  for (const std::string& name : openers)
    folder += "<file><name>" + name + ".crt</name><dattyp>102</dattyp></file>";
  return views_test::KeyTable(
      "<common></common><structure>"
      "<file><name>heftung1</name><file><name>offer.pdf</name></file>"
      " <file><name>Eröffnungsberechtigte</name><folder>true</folder><dattyp>103</dattyp>" +
      folder +
      " </file><file><name>stray.crt</name><dattyp>102</dattyp></file></file>"
      "<file><name>heftung2</name><file><name>Eigene</name><placeholder>true</placeholder>"
      "  <file><name>bidder.crt</name><dattyp>102</dattyp></file></file></file>"
      "</structure>");
}

inline std::vector<std::pair<std::string, std::string>> OpenersEntries(
    const std::vector<std::string>& openers) {
  std::vector<std::pair<std::string, std::string>> entries{
      {"heftung1/offer.pdf", "%PDF-1.4 offer"},
      {"heftung1/stray.crt", "@" + PkiFile("erika_enc.der")},
      {"heftung2/Eigene/bidder.crt", "@" + PkiFile("card.der")}};
  for (const std::string& name : openers)
    entries.push_back(
        {"heftung1/Eröffnungsberechtigte/" + name + ".crt", "@" + PkiFile(name + ".der")});
  return entries;
}

// The number of RecipientInfos openssl finds in an envelope.
inline int RecipientInfoCount(const std::string& envelope) {
  const auto printed =
      RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", envelope});
  EXPECT_EQ(printed.exitCode, 0) << printed.output;
  const std::regex ktri("d\\.ktri:");
  return static_cast<int>(
      std::distance(std::sregex_iterator(printed.output.begin(), printed.output.end(), ktri),
                    std::sregex_iterator()));
}


// Answers boxes by a button's object name and file dialogs with "file:<path>" or "cancel".
class EncryptionDialogs {
 public:
  explicit EncryptionDialogs(std::deque<std::string> answers) : m_answers(std::move(answers)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
    m_timer.start(10);
  }
  // "<object name>|<text>" of each box, in order.
  const std::vector<std::string>& shown() const { return m_shown; }

 private:
  void answer() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    const std::string next = m_answers.empty() ? std::string("cancel") : m_answers.front();
    if (!m_answers.empty()) m_answers.pop_front();
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
      const QStringList start = files->selectedFiles();
      m_shown.push_back(
          "file dialog|" + files->windowTitle().toStdString() + "|" +
          (start.isEmpty() ? std::string() : QFileInfo(start.first()).fileName().toStdString()));
      if (next.rfind("file:", 0) == 0) {
        const QString path = QString::fromStdString(next.substr(5));
        files->setDirectory(QFileInfo(path).absolutePath());
        files->selectFile(QFileInfo(path).fileName());
        if (auto* edit = files->findChild<QLineEdit*>("fileNameEdit")) edit->setText(path);
        static_cast<QDialog*>(files)->done(QDialog::Accepted);
      } else {
        static_cast<QDialog*>(files)->done(QDialog::Rejected);
      }
      return;
    }
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (!box) {
      dialog->reject();
      return;
    }
    m_shown.push_back(box->objectName().toStdString() + "|" + box->text().toStdString());
    for (QAbstractButton* button : box->buttons())
      if (button->objectName().toStdString() == next) {
        button->click();
        return;
      }
    box->reject();
  }

  std::deque<std::string> m_answers;
  QTimer m_timer;
  std::vector<std::string> m_shown;
};

}  // namespace encryption_test
