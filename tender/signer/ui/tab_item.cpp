// Tabs of the main window.
#include "tender/signer/ui/tab_item.h"

#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>

#include "tender/signer/ui/translation_contexts.h"

TabItem::~TabItem() { delete m_page.data(); }

QWidget* TabItem::createPage(QTabWidget* tabs, bool split) {
  if (split) {
    auto* splitter = new QSplitter(Qt::Vertical, tabs);
    splitter->setObjectName("tabSplitter");
    for (const char* name : {"upperView", "lowerView"}) {
      auto* view = new QTreeWidget(splitter);
      view->setObjectName(name);
      view->setHeaderHidden(true);
    }
    m_page = splitter;
  } else {
    auto* view = new QTreeWidget(tabs);
    view->setObjectName("singleView");
    view->setHeaderHidden(true);
    m_page = view;
  }
  return m_page.data();
}

QString TabItem::label(const QString& title) {
  return "    " + tmrk::tr(title.toUtf8().constData()) + "    ";
}

void TabItem::retranslate(QTabWidget* tabs) const {
  if (!tabs || !m_page) return;
  const int index = tabs->indexOf(m_page.data());
  if (index >= 0) tabs->setTabText(index, label(m_title));
}
