// One price committed in the navigation tree of a 20,000-item bill (the entry, the row and the
// rows above it up to the bill, the listed surcharges) beside the bill's totals recomputed
// from every item, in the same run; prints both times and the ratio (the aim: at most 0.25x).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "platform/gaeb/model/element.h"
#include "platform/ui/qt/message_pump.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/totals.h"
#include "tender/bidding/tree/tree.h"

namespace {

// Drives a real tree widget through its price editor and times one commit against a full
// recalculation. EntrySetup loads the bill, picks one row and offers both operations on the same
// document. main() times them first and prints the ratio, then hands over to the benchmark
// library, where CommitPrice builds a setup of its own. Everything needs the QApplication and the
// message pump made at the start of main().
constexpr int kEntryCategories = 40;
constexpr int kEntryItems = 500;

std::string EntryBenchTender() {
  const auto folder = qem::bench::InputFolder("qem-tendrix-entry-bench");
  // Only the file's existence is tested. A tender.x83 left in the folder is used again even after
  // the counts above change, so delete it then.
  if (!std::filesystem::exists(folder / "tender.x83")) {
    const std::string command = "python3 '" + std::string(QEM_MAKE_TENDER) + "' '" + folder.string() + "' " +
                                std::to_string(kEntryCategories) + " " + std::to_string(kEntryItems) +
                                " --formats x83 > /dev/null";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "cannot make the bill in %s\n", folder.c_str());
      std::exit(1);
    }
  }
  return (folder / "tender.x83").string();
}

// The window is declared before the controller and so is destroyed after it. The constructor ends
// the program if the bill can't be read or no suitable row is found.
struct EntrySetup {
  QMainWindow window;
  tendrix::TenDrix controller;
  tendrix::TX_ItemRow* row = nullptr;  // an item in the middle of the bill
  int typed = 0;
  EntrySetup() {
    // Must stay ahead of setMainWindow and must produce a TX_Tree, because tree() casts to that
    // type without a check.
    controller.setTreeFactory([](tendrix::TenDrix& owner, QWidget* parent) -> tendrix::TX_TreeView* {
      return new tendrix::TX_Tree(owner, parent);
    });
    controller.fileOperations().settings().bidder.name1 = QStringLiteral("Musterbau GmbH");
    controller.setMainWindow(&window, false);
    window.resize(900, 500);
    window.show();
    if (!controller.fileState().document.Read(EntryBenchTender())) std::exit(1);
    controller.askCompanyData();
    int items = 0;
    for (QTreeWidgetItemIterator it(&tree()); *it; ++it) {
      auto* candidate = tendrix::TX_ItemRow::of(*it);
      // The counter is last in the condition, so only items editable in column 5 are counted. The
      // loop stops at number 40 * 500 / 2 = 10,000.
      if (candidate && candidate->element() && candidate->element()->Is("Item") && !candidate->isReadOnly(5) &&
          ++items == kEntryCategories * kEntryItems / 2) {
        row = candidate;
        break;
      }
    }
    if (!row) std::exit(1);
  }
  tendrix::TX_Tree& tree() { return *static_cast<tendrix::TX_Tree*>(controller.tree()); }
  // A price that differs from the last one, so every commit carries its change upwards.
  void commit() {
    tree().startEntry(row, 5);
    // Alternates between two prices: typed = 1 gives "11,25", typed = 2 gives "10,25", typed = 3
    // gives "11,25" again.
    tree().entryEditor()->setText(QString::number(10 + (++typed % 2)) + QStringLiteral(",25"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers before it returns, so the key event may live on the stack and its
    // handling falls within the measured time.
    QApplication::sendEvent(tree().entryEditor(), &press);
  }
  void recompute() {
    tendrix::TX_Totals(controller.fileState().calc).calculateBoQ(*controller.fileState().document.Find("Award/BoQ"), true);
  }
};

// Returns the fastest run, the one least disturbed by other load. With no runs the result stays at
// 1e9 seconds.
template <class Run>
double EntryBestSeconds(int runs, Run run) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void CommitPrice(benchmark::State& state) {
  // Built before the loop, so loading the bill isn't timed. The library may call this function
  // several times while it settles the iteration count, and each call loads the bill again.
  EntrySetup setup;
  for (auto _ : state) setup.commit();
}
BENCHMARK(CommitPrice)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt chooses its platform plugin when the QApplication is constructed, so this has to come
  // first.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  if (!platform::ui::InstallQtMessagePump()) return 1;
  EntrySetup setup;
  const double commit = EntryBestSeconds(10, [&] { setup.commit(); });
  const double recompute = EntryBestSeconds(5, [&] { setup.recompute(); });
  // 2 ms against 10 ms, for example, prints 0.20x and meets the aim.
  std::printf("one price commit: %.2f ms; calculateBoQ with recomputation: %.2f ms; ratio %.2fx (aim: at most 0.25x)\n",
              commit * 1e3, recompute * 1e3, commit / recompute);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
