// The text document that shows GAEB rich text: it loads no file or network resource, whatever
// the HTML names; registered resources (embedded images) are still found. The names it was
// asked for are kept, so a test can see that none was.
#pragma once

#include <QStringList>
#include <QTextDocument>

namespace tendrix {

class TX_GaebTextDocument final : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

  const QStringList& requestedResources() const { return m_requested; }

 protected:
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  QStringList m_requested;
};

}  // namespace tendrix
