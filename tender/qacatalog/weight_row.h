// Puts the question's weighting into a panel's button row when the element has one.
#pragma once

#include <QHBoxLayout>

#include "tender/qacatalog/catalogue_names.h"
#include "tender/qacatalog/comment_widget.h"
#include "tender/qacatalog/element_access.h"
#include "tender/qacatalog/qa_items.h"

namespace qacatalog {

inline void addWeight(QHBoxLayout* row, const QAItem& item) {
  const NodePtr& element = item.element();
  if (!nodeHasChild(element, names::kWeight)) return;
  row->addWidget(new WeightWidget(row->parentWidget(), item.toDisplay(nodeText(nodeFirstChild(element, names::kWeight)))));
}

}  // namespace qacatalog
