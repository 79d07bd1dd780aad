// The about dialog, and the one place that hands web addresses to the browser.
#include "tender/signer/gui_util/info_about.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tender/signer/gui_util/link.h"

namespace gui_util {

bool openWebAddress(const QUrl& address) {
  // Only web addresses: a file link handed to the desktop would start a program.
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != "http" && scheme != "https") || address.host().isEmpty())
    return false;
  return QDesktopServices::openUrl(address);
}

InfoAbout::InfoAbout(QWidget* parent, const QString& text, const QUrl& address)
    : QDialog(parent), m_address(address) {
  setObjectName("InfoAbout");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(text, this);
  label->setObjectName("text");
  layout->addWidget(label);
  auto* link = new Link(address.toString(), this);
  link->setObjectName("link");
  layout->addWidget(link);
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName("IDOK");
  layout->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(link, &Link::clicked, this, &InfoAbout::linkClicked);
}

void InfoAbout::linkClicked() { openWebAddress(m_address); }

}  // namespace gui_util
