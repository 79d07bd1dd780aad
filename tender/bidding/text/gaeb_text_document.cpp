// The text document that loads nothing.
#include "tender/bidding/text/gaeb_text_document.h"

#include <QUrl>
#include <QVariant>

namespace tendrix {

QVariant TX_GaebTextDocument::loadResource(int, const QUrl& name) {
  m_requested << name.toString();
  return {};
}

}  // namespace tendrix
