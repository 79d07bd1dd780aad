// A package of 5,000 entries (written by make_package.py) opened and loaded into the main
// window's views, beside `unzip -l` of the package plus `xmllint --noout` of its content.xml.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/compare_report.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/main_window.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 50;  // in each of the two trees: 5,000 entries

// The constructor makes a temporary folder, writes content.xml and entries.txt in one pass so that
// the table and the archive list the same files, then has python3 zip them. ok tells whether all
// of that worked, and the destructor removes the folder.
struct TreePackage {
  TreePackage() {
    std::string pattern = (fs::temp_directory_path() / "qembench-tree-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer. On failure root stays empty, and ok later stays false.
    if (const char* made = mkdtemp(pattern.data())) root = made;
    path = root + "/tree.tenmark";
    table = root + "/content.xml";
    std::ofstream xml(table);
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content><common/><structure>";
    std::ofstream list(root + "/entries.txt");
    for (const char* part : {"heftung1", "heftung2"}) {
      xml << "<file><name>" << part << "</name>";
      for (int f = 0; f < kFolders; ++f) {
        xml << "<file><name>folder" << f << "</name><placeholder>true</placeholder>";
        for (int i = 0; i < kFilesPerFolder; ++i) {
          // part[7] is the digit that ends the tree's name, so the two trees never share a file
          // name: folder 3, file 7 is doc3_7a.pdf under heftung1 and doc3_7b.pdf under heftung2.
          const std::string name = "doc" + std::to_string(f) + "_" + std::to_string(i) +
                                   (part[7] == '1' ? "a" : "b") + ".pdf";
          xml << "<file><name>" << name << "</name></file>";
          list << part << "/folder" << f << "/" << name << "\n";
        }
        xml << "</file>";
      }
      xml << "</file>";
    }
    xml << "</structure></content>\n";
    // Both streams must be flushed before the child process reads the files; otherwise it could
    // see a cut-off table or list.
    xml.close();
    list.close();
    // The script splits entries.txt on whitespace, which works because no generated name contains
    // a space.
    const std::string command =
        "python3 -c 'import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
        "  z.write(sys.argv[2], \"content.xml\")\n"
        "  for name in open(sys.argv[3]).read().split():\n"
        "    z.writestr(name, b\"%PDF-1.4 \" + name.encode())' '" +
        path + "' '" + table + "' '" + root + "/entries.txt'";
    ok = !root.empty() && std::system(command.c_str()) == 0;
  }
  ~TreePackage() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string root, path, table;
  bool ok = false;
};

// Built on the first call and shared by both benchmarks, so the cost of making the package stays
// outside their timed loops.
const TreePackage& BenchTreePackage() {
  static const TreePackage package;
  return package;
}

QApplication& BenchApp() {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
  // static.
  static int argc = 1;
  static char name[] = "tenmark_tree_bench";
  static char* argv[] = {name, nullptr};
  // Qt reads the platform name while QApplication is constructed, so this has to come first.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed: Qt's own statics go first at exit.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

void BM_TenmarkLoadViews(benchmark::State& state) {
  const TreePackage& package = BenchTreePackage();
  if (!package.ok) state.SkipWithError("package");
  BenchApp();
  ALock operation{"bench"};
  for (auto _ : state) {
    // Building the window is left out of the time, and so is the teardown below; what counts is
    // openFile and the two setOperation calls around it.
    state.PauseTiming();
    auto window = std::make_unique<MainWindow>();
    state.ResumeTiming();
    // Under a recorded command, as the program opens its command line's file.
    window->setOperation(&operation, true);
    const bool opened = window->openFile(operation, QString::fromStdString(package.path), false);
    window->setOperation(nullptr, true);
    if (!opened) state.SkipWithError("open");
    state.PauseTiming();
    // The window goes before the shared TenMarkFile instance is closed, and closing it lets the
    // next iteration open the package afresh.
    window.reset();
    tenmark::TenMarkFile::instance().close(&operation);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TenmarkLoadViews)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipListAndXmllint(benchmark::State& state) {
  const TreePackage& package = BenchTreePackage();
  // The && makes the shell's exit status nonzero when either tool fails, so one check covers both.
  const std::string command =
      "unzip -l '" + package.path + "' > /dev/null && xmllint --noout '" + package.table + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip -l, xmllint");
}
BENCHMARK(BM_UnzipListAndXmllint)->Unit(benchmark::kMillisecond)->UseRealTime();

QEM_BENCH_COMPARE("BM_TenmarkLoadViews", "BM_UnzipListAndXmllint",
                  "loading a 5,000-entry package into the views, goal 2");

}  // namespace

QEM_BENCH_MAIN()
