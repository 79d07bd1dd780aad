// The splitter of a tab with two package views.
#include "tender/signer/ui/lv_splitter.h"

#include "tender/signer/ui/doku_list_view.h"

LVSplitter::LVSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
  setObjectName("tabSplitter");
  m_upper = new DokuListView(this);
  m_upper->setObjectName("upperView");
  m_lower = new DokuListView(this);
  m_lower->setObjectName("lowerView");
  m_current = m_upper;
  setOpaqueResize(true);
  setStretchFactor(0, 1);
  setStretchFactor(1, 1);
  setSizes({1 << 20, 0});
  for (DokuListView* view : {m_upper, m_lower}) {
    connect(view, &DokuListView::selectionChangedTo, this, &LVSplitter::selectItem);
    connect(view, &QTreeWidget::itemSelectionChanged, this, [this, view] {
      const auto selected = view->selectedItems();
      if (!selected.isEmpty()) selectItem(selected.first());
    });
  }
}

void LVSplitter::showLower() {
  const int full = height();
  setSizes({full * 2 / 3, full - full * 2 / 3});
}

void LVSplitter::selectItem(QTreeWidgetItem* item) {
  if (item == m_selected) return;
  m_selected = item;
  QTreeWidget* owner = item ? item->treeWidget() : nullptr;
  if (owner == m_upper) {
    m_current = m_upper;
    m_lower->clearSelection();
  } else if (owner == m_lower) {
    m_current = m_lower;
    m_upper->clearSelection();
  } else {
    m_current = nullptr;
    m_upper->clearSelection();
    m_lower->clearSelection();
  }
  m_upper->viewport()->update();
  update();
}
