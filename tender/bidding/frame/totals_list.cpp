/*
 * Shows the totals on the path from a node up to its bill in a fixed set of two-column rows. The
 * constructor creates all rows once, blank and white; showPath then clears their texts and refills
 * those whose level lies on the path. A row is chosen by level, not by the order of the walk,
 * which runs from the node upwards.
 */
#include "tender/bidding/frame/totals_list.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPixmap>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/labels.h"
#include "tender/bidding/calc/number_entry.h"

namespace tendrix {
namespace {

QString txt(const char* text) { return QCoreApplication::translate("TX_Summe", text); }

// Carriage returns go first, so a "\r\n" becomes one blank and not two.
QString oneLine(QString text) {
  text.remove(QLatin1Char('\r'));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.trimmed();
}

}  // namespace

void TX_SummeRow::applyLook() {
  const QColor colour = blank ? QColor(Qt::white) : QColor(kTotalsRowGrey, kTotalsRowGrey, kTotalsRowGrey);
  for (int column = 0; column < 2; ++column) setBackground(column, colour);
}

TX_Summe::TX_Summe(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({txt("Bezeichnung"), txt("Gesamtbetrag")});
  setColumnWidth(0, 250);
  setColumnWidth(1, 80);
  header()->setSectionsMovable(false);
  setSortingEnabled(false);
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  for (int k = 0; k < kTotalsRows; ++k) {
    auto* row = new TX_SummeRow;
    // A transparent picture 2k wide indents the label by level.
    QImage indent(std::max(1, 2 * k), 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, hence the fill. Row 3 gets a width of 6; row 0 gets 1,
    // because a QImage of width 0 is null.
    indent.fill(Qt::transparent);
    row->setIcon(0, QIcon(QPixmap::fromImage(indent)));
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row->setFlags(Qt::ItemIsEnabled);
    row->applyLook();
    addTopLevelItem(row);
  }
  // A request to select a row deselects it instead.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TX_Summe::deselectAll);
}

// clearSelection emits selectionChanged and so calls this method again; the hasSelection test ends
// that second call.
void TX_Summe::deselectAll() {
  if (selectionModel()->hasSelection()) selectionModel()->clearSelection();
}

// A null node just empties the texts. The blank flag is not set back here, so a row keeps its grey
// after its level has left the path.
void TX_Summe::showPath(GaebElement* node) {
  for (int k = 0; k < kTotalsRows; ++k) {
    row(k)->setText(0, QString());
    row(k)->setText(1, QString());
  }
  const TX_CalcSettings settings;
  const TX_Numbers numbers(settings, {});
  const auto fill = [&](int index, const QString& label, const GaebElement* totals) {
    TX_SummeRow* shown = row(index);
    shown->blank = false;
    shown->applyLook();
    shown->setText(0, label);
    shown->setText(1, numbers.formatAmount(QString::fromStdString(rawTextOf(totals, "Total")), false));
  };
  for (GaebElement* p = node; p; p = p->Parent()) {
    if (p->Is("BoQ")) {
      GaebElement* info = p->GetOrCreate("BoQInfo");
      const GaebElement* lbl = childOf(info, "LblBoQ");
      fill(0, textOf(info, "Name") + QLatin1Char(' ') + (lbl ? QString::fromStdString(lbl->PlainText()) : QString()),
           childOf(info, "Totals"));
    } else if (p->Is("BoQCtgy")) {
      const int level = TX_Labels::categoryLevel(*p);
      // Levels 0 to 4 go to rows 1 to 5, as row 0 belongs to the bill. A category with another
      // level is passed over and the walk goes on with its parent.
      if (level < 0 || level > 4) continue;
      const GaebElement* lbl = childOf(p, "LblTx");
      fill(level + 1, lbl ? oneLine(QString::fromStdString(lbl->PlainText())) : QString(), childOf(p, "Totals"));
    }
  }
}

}  // namespace tendrix
