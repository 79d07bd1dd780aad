// Building the navigation tree of a 20,000-item bill (every row with its texts, icons, totals
// and flags) beside filling a bare QTreeWidget with the same rows' texts in the same shape, in
// the same run; prints both times and the ratio (the aim: at most 2x).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_folder.h"
#include "platform/ui/qt/message_pump.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/tree/tree.h"

namespace {

// Times TX_Tree::buildNodes against filling a bare QTreeWidget with the same rows. main times
// three builds, walks the finished tree to record each row's parent index and texts, and replays
// that list into the bare widget, so both sides have the same rows in the same shape. After
// printing the ratio it hands over to Google Benchmark, which runs BuildNodes on a TreeSetup of
// its own.
constexpr int kCategories = 40;
constexpr int kItems = 500;

std::string BenchTender() {
  const auto folder = qem::bench::InputFolder("qem-tendrix-tree-bench");
  // Only the file's existence is checked: a bill already in the folder is used whatever counts it
  // was made with.
  if (!std::filesystem::exists(folder / "tender.x83")) {
    const std::string command = "python3 '" + std::string(QEM_MAKE_TENDER) + "' '" + folder.string() + "' " +
                                std::to_string(kCategories) + " " + std::to_string(kItems) +
                                " --formats x83 > /dev/null";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "cannot make the bill in %s\n", folder.c_str());
      std::exit(1);
    }
  }
  return (folder / "tender.x83").string();
}

// Takes the minimum rather than the mean, since other load on the machine can only add time to a
// run.
template <class Run>
double BestSeconds(int runs, Run run) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// A row as the bare widget gets it: its parent's index in the list and its seven texts.
struct BareRow {
  int parent = -1;
  QStringList texts;
};

// The window is declared before the controller, so the controller, which holds a pointer to it, is
// destroyed first.
struct TreeSetup {
  QMainWindow window;
  tendrix::TenDrix controller;
  TreeSetup() {
    controller.setTreeFactory([](tendrix::TenDrix& owner, QWidget* parent) -> tendrix::TX_TreeView* {
      return new tendrix::TX_Tree(owner, parent);
    });
    controller.fileOperations().settings().bidder.name1 = QStringLiteral("Musterbau GmbH");
    controller.setMainWindow(&window, false);
    window.resize(900, 500);
    window.show();
    if (!controller.fileState().document.Read(BenchTender())) std::exit(1);
  }
  // The cast is unchecked and holds only as long as the factory set above makes a TX_Tree.
  tendrix::TX_Tree& tree() { return *static_cast<tendrix::TX_Tree*>(controller.tree()); }
};

void BuildNodes(benchmark::State& state) {
  TreeSetup setup;
  for (auto _ : state) setup.tree().buildNodes();
  // The rate multiplies this value by the iterations: 20,000 items at 100 ms a build show as
  // 200,000 items/s.
  state.counters["items/s"] = benchmark::Counter(kCategories * kItems, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BuildNodes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  if (!platform::ui::InstallQtMessagePump()) return 1;
  TreeSetup setup;
  const double build = BestSeconds(3, [&] { setup.tree().buildNodes(); });

  std::vector<BareRow> rows;
  std::unordered_map<const QTreeWidgetItem*, int> indexOf;
  for (QTreeWidgetItemIterator it(&setup.tree()); *it; ++it) {
    BareRow row;
    // The iterator reaches a parent before its children, so the parent's index is already known; a
    // top-level item has a null parent, is not found and gets -1.
    const auto found = indexOf.find((*it)->parent());
    row.parent = found == indexOf.end() ? -1 : found->second;
    for (int column = 0; column < 7; ++column) row.texts << (*it)->text(column);
    indexOf[*it] = static_cast<int>(rows.size());
    rows.push_back(row);
  }
  // Declared after setup, so it is destroyed before the window that is its parent and is not
  // deleted twice.
  QTreeWidget bare(&setup.window);
  bare.setColumnCount(7);
  const double fill = BestSeconds(3, [&] {
    bare.clear();
    std::vector<QTreeWidgetItem*> made;
    made.reserve(rows.size());
    for (const BareRow& row : rows) {
      auto* item = new QTreeWidgetItem(row.texts);
      // A parent's index is always smaller than its child's, so made already holds it.
      if (row.parent < 0) bare.addTopLevelItem(item);
      else made[row.parent]->addChild(item);
      made.push_back(item);
    }
  });
  std::printf("rows: %zu of %d items\n", rows.size(), kCategories * kItems);
  std::printf("buildNodes: %.1f ms; bare QTreeWidget with the same texts: %.1f ms; ratio %.2fx (aim: at most 2x)\n",
              build * 1e3, fill * 1e3, build / fill);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
