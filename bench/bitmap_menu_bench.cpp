// The tray's bitmap menu against a QMenu with the same entries: build, lay out and paint the
// kernel menu (two components, the five fixed entries, two separators) into an offscreen image.
// The program ends with 1 when the bitmap menu costs more than twice the QMenu in this run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMenu>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "desktop/tray_lib/bmp_menu.h"
#include "platform/ui/menu.h"

namespace {

struct Entry {
  const char* text;
  UINT command;
};
// nullptr: a separator.
constexpr Entry kKernelMenu[] = {
    {"&Kartenverwaltung", 0x1400},  {"&Sperrlisten laden", 0x1500}, {nullptr, 0},
    {"&Produktinformation", 0x1600}, {"&Einstellungen", 0x1700},     {"&Hilfe", 0x2100},
    {"&Über Varentek Quillbox", 0x1900}, {nullptr, 0},               {"&Beenden", 0x1800},
};

void BM_BitmapMenu(benchmark::State& state) {
  for (auto _ : state) {
    HMENU handle = CreatePopupMenu();
    for (const auto& entry : kKernelMenu)
      AppendMenuA(handle, entry.text ? MF_STRING : MF_SEPARATOR, entry.command, entry.text);
    CBmpMenu menu(30, false);
    menu.Attach(handle);
    menu.LayOut();
    benchmark::DoNotOptimize(menu.grab().toImage());
  }
}
BENCHMARK(BM_BitmapMenu)->Unit(benchmark::kMicrosecond);

void BM_QMenu(benchmark::State& state) {
  for (auto _ : state) {
    QMenu menu;
    for (const auto& entry : kKernelMenu) {
      if (entry.text)
        menu.addAction(QString::fromUtf8(entry.text))->setData(entry.command);
      else
        menu.addSeparator();
    }
    menu.adjustSize();
    benchmark::DoNotOptimize(menu.grab().toImage());
  }
}
BENCHMARK(BM_QMenu)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration beside the console output.
class Recorder final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  const auto bitmap = recorder.times.find("BM_BitmapMenu");
  const auto qmenu = recorder.times.find("BM_QMenu");
  if (bitmap == recorder.times.end() || qmenu == recorder.times.end()) return 0;
  const double ratio = bitmap->second / qmenu->second;
  std::printf("bitmap menu / QMenu: %.2f (at most 2)\n", ratio);
  return ratio <= 2.0 ? 0 : 1;
}
