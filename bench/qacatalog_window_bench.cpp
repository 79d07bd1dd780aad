// rulecheck's window for a 5,000-question catalogue (load, tree, root panel) on the offscreen
// platform, beside a bare QTreeWidget filled with the same labels plus QADocument::load.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/compare_report.h"
#include "tender/qacatalog/main_wnd.h"
#include "tender/qacatalog/qa_document.h"

namespace {

// Times building and showing MainWnd against a hand-filled QTreeWidget plus a separate document
// load. The window is handed no path: the catalogue's path stands as the one argument of the
// QApplication that app() makes. Both benchmarks call app() before their loops, because Qt needs
// the application object before any widget, and its creation and the catalogue's generation thus
// stay out of the times.
constexpr int kQuestions = 5000;
constexpr int kPerFolder = 50;

// Owns the temporary folder: the destructor removes it with its contents, or does nothing if
// mkdtemp failed and path stayed empty.
struct BenchFolder {
  BenchFolder() {
    char pattern[] = "/tmp/qacatalog-window-bench-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

const std::string& cataloguePath() {
  static const BenchFolder folder;
  static const std::string path = [] {
    const std::string file = folder.path + "/catalogue.xml";
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n  <ausschreibung><lv_nr>1</lv_nr></ausschreibung>\n";
    for (int q = 0; q < kQuestions; ++q) {
      if (q % kPerFolder == 0) out << "  <folder>\n    <name>Kapitel " << q / kPerFolder << "</name>\n    <nr>" << q / kPerFolder + 1 << "</nr>\n";
      // Questions whose number divides by 3 get no answer: 0, 3, 6 and so on, 1667 of the 5000.
      out << "    <question type=\"boolean\"><nr>" << q % kPerFolder + 1 << "</nr><questionlabel>Frage " << q
          << "</questionlabel><questiontext>Gilt " << q << "?</questiontext>" << (q % 3 ? "<answervalue>true</answervalue>" : "")
          << "</question>\n";
      if (q % kPerFolder == kPerFolder - 1) out << "  </folder>\n";
    }
    out << "</catalogue>";
    return file;
  }();
  return path;
}

QApplication& app() {
  // QApplication keeps references to argc and argv, so these have to live as long as it does;
  // hence the statics. The path is a copy because argv needs writable characters.
  static std::string path = cataloguePath();
  static int argc = 2;
  static char name[] = "qacatalog_window_bench";
  static char* argv[] = {name, path.data(), nullptr};
  static QApplication* made = [] {
    // Has to precede the constructor below, which picks the platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *made;
}

void Window(benchmark::State& state) {
  app();
  for (auto _ : state) {
    qacatalog::MainWnd window;
    window.show();
    // Handles the events that show() queued, so the first layout and painting count in the time,
    // as they do for the bare tree.
    QCoreApplication::processEvents();
  }
}
BENCHMARK(Window)->Unit(benchmark::kMillisecond)->UseRealTime();

void BareTree(benchmark::State& state) {
  app();
  for (auto _ : state) {
    qacatalog::QADocument document;
    document.load(cataloguePath());
    QTreeWidget tree;
    // The tree owns the root and the root owns the items below it, so all go when the tree leaves
    // scope, inside the timed round.
    QTreeWidgetItem* root = new QTreeWidgetItem(&tree);
    QTreeWidgetItem* folder = nullptr;
    for (int q = 0; q < kQuestions; ++q) {
      // Question 0 already enters this branch, so folder is set before its first use. Question 125
      // falls under "3 Kapitel 2" and is labelled "3.26 Frage 125".
      if (q % kPerFolder == 0) folder = new QTreeWidgetItem(root, QStringList(QStringLiteral("%1 Kapitel %2").arg(q / kPerFolder + 1).arg(q / kPerFolder)));
      new QTreeWidgetItem(folder, QStringList(QStringLiteral("%1.%2 Frage %3").arg(q / kPerFolder + 1).arg(q % kPerFolder + 1).arg(q)));
    }
    tree.show();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BareTree)->Unit(benchmark::kMillisecond)->UseRealTime();

QEM_BENCH_COMPARE("Window", "BareTree", "within 2x");

}  // namespace

QEM_BENCH_MAIN()
