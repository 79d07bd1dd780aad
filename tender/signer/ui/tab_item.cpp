// Tabs of the main window.
#include "tender/signer/ui/tab_item.h"

#include <QTabWidget>

#include <iostream>

#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/lv_splitter.h"
#include "tender/signer/ui/translation_contexts.h"

namespace {
const QString kLabelPadding = QStringLiteral("    ");
}  // namespace

// With a splitter, page() is the splitter and not the view inside it; without any page the delete
// does nothing.
TabItem::~TabItem() { delete page(); }

QWidget* TabItem::page() const {
  if (m_splitter) return m_splitter.data();
  return m_view.data();
}

QWidget* TabItem::create(QWidget* parent, bool split) {
  if (m_view) std::cerr << "TabItem::create : l1 != 0x0" << std::endl;
  if (split) {
    m_splitter = new LVSplitter(parent);
    m_view = m_splitter->upper();
    m_secondView = m_splitter->lower();
  } else {
    m_splitter = nullptr;
    m_view = new DokuListView(parent);
    m_view->setObjectName("singleView");
    m_secondView = nullptr;
  }
  return page();
}

QWidget* TabItem::createPage(QTabWidget* tabs, bool split) { return create(tabs, split); }

bool TabItem::holds(const QWidget* widget) const {
  return widget && (widget == m_splitter.data() || widget == m_view.data());
}

void TabItem::resetSplitter() {
  if (m_splitter) m_splitter->showLower();
}

QTreeWidgetItem* TabItem::selectedItem() const {
  if (m_splitter) return m_splitter->selectedItem();
  if (!m_view) return nullptr;
  const auto selected = m_view->selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

QString TabItem::label(const QString& title) {
  return kLabelPadding + tmrk::tr(title.toUtf8().constData()) + kLabelPadding;
}

void TabItem::setLabel(QTabWidget* tabs, const QString& text) {
  m_label = text;
  // Marks the text as fixed, so retranslate shows it unchanged. Both fields are set before the
  // return below, so a label given before the page exists is still applied by a later retranslate.
  m_labelSource = nullptr;
  if (!tabs || !page()) return;
  const int index = tabs->indexOf(page());
  if (index >= 0) tabs->setTabText(index, kLabelPadding + text + kLabelPadding);
}

void TabItem::setLabelSource(QTabWidget* tabs, const char* source) {
  setLabel(tabs, DokuListView::tr(source));
  // Must follow setLabel, which clears the source. Only the pointer is kept, so the text has to
  // outlive the tab, as a string literal does.
  m_labelSource = source;
}

void TabItem::retranslate(QTabWidget* tabs) const {
  if (!tabs || !page()) return;
  const int index = tabs->indexOf(page());
  // A label source wins and is translated anew, then a fixed label as it stands, and last the
  // translated title. A tab given the fixed label "Lot 1" keeps it in every language.
  const QString shown = m_labelSource
                            ? kLabelPadding + DokuListView::tr(m_labelSource) + kLabelPadding
                        : !m_label.isEmpty() ? kLabelPadding + m_label + kLabelPadding
                                             : label(m_title);
  // indexOf gives -1 for a page that is not in these tabs; its views are translated all the same.
  if (index >= 0) tabs->setTabText(index, shown);
  if (m_view) m_view->translate();
  if (m_secondView) m_secondView->translate();
}
