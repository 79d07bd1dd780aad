// TX_Summe: the totals list at the bottom left, ten fixed rows: the bill's net total and the
// totals of the categories on the path down to the shown node, one row per level. Rows that
// have shown a level stay grey; no row can be selected.
#pragma once

#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;

inline constexpr int kTotalsRows = 10;
inline constexpr int kTotalsRowGrey = 235;

class TX_SummeRow final : public QTreeWidgetItem {
 public:
  TX_SummeRow() = default;
  bool blank = true;
  // White while blank, else the grey 235.
  void applyLook();
};

class TX_Summe final : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TX_Summe(QWidget* parent);

  void showPath(GaebElement* node);
  TX_SummeRow* row(int index) const { return static_cast<TX_SummeRow*>(topLevelItem(index)); }

 private:
  void deselectAll();
};

}  // namespace tendrix
