// The "newer version needed" dialog and its redirect page.
#include "tender/signer/ui/version_update_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "tender/libs/util/file_util.h"
#include "tender/signer/gui_util/link.h"
#include "tender/signer/ui/application_texts.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/translation_contexts.h"
#include "tender/signer/ui/update_settings.h"

VersionUpdateDialog::VersionUpdateDialog(QWidget* parent, const QString& neededVersion,
                                         const QString& runningVersion)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("VersionUpdateDialog");
  setModal(true);
  setWindowTitle(tenmark::applicationName());
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(20, 20, 20, 20);
  outer->addSpacing(10);
  auto* column = new QVBoxLayout;
  outer->addLayout(column);
  outer->addSpacing(10);
  column->addSpacing(10);
  // The two-argument arg() fills both places in one pass, so a "%2" inside neededVersion would
  // stay as it is.
  auto* message =
      new QLabel(tr("You try to open an ten-mark-file which needs version %1 or higher.\n"
                    "Your actual version of ten-mark is %2.\n"
                    "You can download the newest ten-mark version at:")
                     .arg(neededVersion, runningVersion),
                 this);
  message->setObjectName("message");
  column->addWidget(message);
  column->addSpacing(10);
  // The visible address passes through tr() and can differ by language; the click goes to
  // linkClicked, whose page is built from the constant itself.
  auto* link = new gui_util::Link(tr(tenmark::kDownloadPageUrl), this);
  link->setObjectName("link");
  link->setItalic(false);
  column->addWidget(link);
  column->addSpacing(10);
  auto* row = new QHBoxLayout;
  auto* spacer = new QWidget(this);
  spacer->setMinimumSize(10, 10);
  // The stretch of 1 gives the spacer the row's free width and so pushes the button to the right.
  row->addWidget(spacer, 1);
  // Translated in the shared context, while the message above uses the dialog's own.
  auto* ok = new QPushButton(tmrk::tr("OK"), this);
  ok->setObjectName("IDOK");
  ok->setMaximumWidth(100);
  row->addWidget(ok);
  column->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Following the link leaves the dialog open; the OK button accepts and closes it.
  connect(link, &gui_util::Link::clicked, this, &VersionUpdateDialog::linkClicked);
}

QString VersionUpdateDialog::redirectPage() {
  const QString address = QString::fromLatin1(tenmark::kDownloadPageUrl);
  const QString host = QUrl(address).host();
  const QStringList lines = {
      "<html>",
      "<head>",
      "<meta http-equiv=\"refresh\" content=\"1; URL=" + address + "\">",
      "<title>redirection to " + host + "</title>",
      "<script language=\"JavaScript\">",
      "location.href=\"" + address + "\";",
      "</script>",
      "</head>",
      "<body bgcolor=\"White\">",
      "<font face=\"Arial\" size=\"2\">You will be redirected immediately...<br><br>",
      "klick <a href=\"" + address +
          "\"><b>here</b></a>, if your browser does not support automatic redirection.",
      "</font>",
      "</body>",
      "</html>"};
  // The whole page, address included, is the translation key. Changing any line or the address
  // makes an existing translation miss, and tr() then returns the page as built here.
  return tr(lines.join("\r\n").toLatin1().constData());
}

void VersionUpdateDialog::linkClicked() {
  // setWorkFolder has to be called before the user clicks; until then a click does nothing.
  if (m_workFolder.isEmpty()) return;
  const QString path = QDir(m_workFolder).filePath("index.html");
  // Characters outside Latin-1 are lost here, so a translated page has to keep to that set.
  const QByteArray page = redirectPage().toLatin1();
  // One encoded path serves both writing and opening, so the file opened is the one just written.
  const QByteArray nativePath = QFile::encodeName(path);
  if (!pelmo::FileUtil::writeFile(
          pelmo::ByteString(page.constData(), static_cast<std::size_t>(page.size())),
          nativePath.constData())) {
    LOG4CXX_INFO(tenmark::mainLogger(), "VersionUpdateDialog: cannot write " << path.toStdString());
    return;
  }
  // The page is ours; the program the desktop associates with it opens it.
  pelmo::FileUtil::shellOpen(nativePath.constData());
}
