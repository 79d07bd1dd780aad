// The link-opening text view.
#include "tender/signer/ui/hyper_text.h"

#include <QUrl>

#include "tender/signer/gui_util/info_about.h"
#include "tender/signer/ui/loggers.h"

HyperText::HyperText(QWidget* parent, const char* name) : QTextBrowser(parent) {
  if (name) setObjectName(name);
  // With openLinks off, QTextBrowser does not load a clicked target but still emits anchorClicked,
  // so the connection below is the route a link takes.
  setOpenLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& link) { openBrowser(link.toString()); });
}

void HyperText::openBrowser(const QString& link) {
  if (!gui_util::openWebAddress(QUrl(link)))
    LOG4CXX_INFO(tenmark::mainLogger(),
                 "HyperText: not a web address, not opened: " << link.toStdString());
}
