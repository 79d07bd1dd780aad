/*
 * Offers four buttons that move the current item of the question tree; the group keeps no position
 * of its own and asks the view at each click. Back, top and bottom work out a target item and pass
 * it to select, while next leaves the search to the view.
 */
#include "tender/qacatalog/navigation_group.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

#include "tender/qacatalog/item_icons.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/question_view.h"
#include "tender/qacatalog/translate.h"

namespace qacatalog {

namespace {
constexpr int kMaximumWidth = 1000;
constexpr int kMaximumHeight = 60;
}  // namespace

NavigationGroup::NavigationGroup(QuestionView* view, QWidget* parent, const char* name)
    : QWidget(parent), m_view(view) {
  if (name) setObjectName(QString::fromLatin1(name));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_group = new QGroupBox(this);
  auto* row = new QHBoxLayout(m_group);
  layout->addWidget(m_group);
  // Buttons are added to the row in the order of these calls, so they appear from left to right as
  // back, next, top, bottom.
  auto button = [&](const char* objectName, const char* image) {
    auto* b = new QPushButton(m_group);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setIcon(catalogueIcon(image));
    row->addWidget(b);
    return b;
  };
  m_back = button("backButton", "back.png");
  m_next = button("nextButton", "next.png");
  m_toStart = button("toStartButton", "toStart.png");
  m_toEnd = button("toEndButton", "toEnd.png");
  setMaximumSize(kMaximumWidth, kMaximumHeight);
  languageChange();
  connect(m_back, &QPushButton::clicked, this, &NavigationGroup::backBtnClicked);
  connect(m_next, &QPushButton::clicked, this, &NavigationGroup::nextBtnClicked);
  connect(m_toStart, &QPushButton::clicked, this, &NavigationGroup::toStartBtnClicked);
  connect(m_toEnd, &QPushButton::clicked, this, &NavigationGroup::toEndBtnClicked);
}

// Takes null as "no such item" and does nothing, so backBtnClicked can pass on the result of
// itemAbove even from the topmost row.
void NavigationGroup::select(QTreeWidgetItem* item) {
  if (!item) return;
  m_view->scrollToItem(item);
  m_view->setCurrentItem(item);
}

void NavigationGroup::nextBtnClicked() {
  m_view->selectNextQuestion(static_cast<QAItem*>(m_view->currentItem()), true);
}

void NavigationGroup::backBtnClicked() {
  // itemAbove goes by the rows as displayed, so the target can be a folder as well as a question.
  if (QTreeWidgetItem* current = m_view->currentItem()) select(m_view->itemAbove(current));
}

void NavigationGroup::toStartBtnClicked() {
  QTreeWidgetItem* current = m_view->currentItem();
  // Moves to the first item under the same parent; a top-level item has no parent and stays
  // selected.
  if (current && current->parent()) select(current->parent()->child(0));
}

void NavigationGroup::toEndBtnClicked() {
  QTreeWidgetItem* current = m_view->currentItem();
  if (!current) return;
  QTreeWidgetItem* parent = current->parent();
  // Looks for the last sibling: with 5 children that is index 4. A top-level item is compared with
  // the other top-level items instead. The current item is itself among them, so the count is at
  // least 1 and the index never negative.
  QTreeWidgetItem* last = parent ? parent->child(parent->childCount() - 1)
                                 : m_view->topLevelItem(m_view->topLevelItemCount() - 1);
  if (last != current) select(last);
}

// Needs the group box and all four buttons, so the constructor calls it after making them.
void NavigationGroup::languageChange() {
  m_group->setTitle(qaTr("NavigationGroup", "Navigation"));
  m_back->setText(qaTr("NavigationGroup", "previous question"));
  m_back->setToolTip(qaTr("NavigationGroup", "select previous question"));
  m_next->setText(qaTr("NavigationGroup", "next question "));
  m_next->setToolTip(qaTr("NavigationGroup", "select next question"));
  m_toStart->setText(qaTr("NavigationGroup", "go to top"));
  m_toStart->setToolTip(qaTr("NavigationGroup", "go to top of section"));
  m_toEnd->setText(qaTr("NavigationGroup", "go to bottom "));
  m_toEnd->setToolTip(qaTr("NavigationGroup", "go to bottom of section"));
}

}  // namespace qacatalog
