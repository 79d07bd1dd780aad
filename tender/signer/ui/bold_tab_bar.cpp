// The current tab's label in weight 75 (bold), the others in the normal font.
#include "tender/signer/ui/bold_tab_bar.h"

#include <QStyleOptionTab>
#include <QStylePainter>

BoldTabBar::BoldTabBar(QWidget* parent) : QTabBar(parent) { setObjectName("BoldTabBar"); }

QSize BoldTabBar::tabSizeHint(int index) const {
  // Room for the bold label, so the current tab does not cut its text.
  QSize size = QTabBar::tabSizeHint(index);
  QFont bold = font();
  bold.setBold(true);
  const int extra = QFontMetrics(bold).horizontalAdvance(tabText(index)) -
                    fontMetrics().horizontalAdvance(tabText(index));
  size.rwidth() += std::max(0, extra);
  return size;
}

void BoldTabBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  for (int index = 0; index < count(); ++index) {
    QStyleOptionTab option;
    initStyleOption(&option, index);
    QFont labelFont = font();
    labelFont.setBold(index == currentIndex());
    painter.setFont(labelFont);
    painter.drawControl(QStyle::CE_TabBarTabShape, option);
    painter.drawControl(QStyle::CE_TabBarTabLabel, option);
  }
}
