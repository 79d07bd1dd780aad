// Opening a 20,000-item tender with its bid (read, library check, consistency check and
// take-over, recalculation of the totals) beside `xmllint --noout` of the two files, and
// saving the bid beside `xmllint --output`, in the same run; prints the times and the ratios
// (the aims: at most 3x and 2x). The protocol dialog and the boxes are answered by a dialog
// script on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_pump.h"
#include "tender/bidding/files/bid_files.h"
#include "tender/bidding/files/file_host.h"

namespace {

// Runs the file-handling class without its application: BenchHost stands in for the surroundings
// and a script answers the dialogs. main() opens the bid with its tender, then saves what the last
// opening left in the same TX_BidFiles, so the order of the two measurements matters. Each is
// paired with a shell command on the same input files. After the ratios are printed, the
// registered benchmark repeats the opening with its own host.
constexpr int kCategories = 40;
constexpr int kItems = 500;

std::filesystem::path BenchFolder() {
  const auto folder = qem::bench::InputFolder("qem-tendrix-open-bench");
  // Only bid.x84 is looked for, although the tender is made by the same command. An existing file
  // is kept even if the counts above have changed since.
  if (!std::filesystem::exists(folder / "bid.x84")) {
    const std::string command = "python3 '" + std::string(QEM_MAKE_TENDER) + "' '" + folder.string() + "' " +
                                std::to_string(kCategories) + " " + std::to_string(kItems) +
                                " --formats x83,x84 > /dev/null";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "cannot make the bill in %s\n", folder.c_str());
      std::exit(1);
    }
  }
  return folder;
}

// The least a TX_BidFiles needs here: a file state and a parent window, with the view callbacks
// left empty as there are no views. The QWidget member means that a QApplication must exist before
// a host is created.
class BenchHost final : public tendrix::TX_FileHost {
 public:
  tendrix::TX_FileState& fileState() override { return state; }
  QWidget* mainWindow() override { return &window; }
  void releaseViews() override {}
  void rebuildViews() override {}
  void flushEdits() override {}
  void setCaption(const QString&, const QString&) override {}
  tendrix::BidderAddress settingsBidder() const override { return {}; }
  // The benchmark opens an existing bid, so no new file is to be expected.
  bool bidFileExpectedNew() const override { return false; }
  void commentsPermitted(bool) override {}

  tendrix::TX_FileState state;
  QWidget window;
};

// Answers for every box an opening may show, many times over.
void AnswerBoxes() {
  std::vector<platform::ui::DialogStep> steps;
  // 1,000 rounds of three steps give 3,000 answers, shared by the timed openings in main() and the
  // benchmark's iterations. A new box in the opening path needs its own step here.
  for (int i = 0; i < 1000; ++i) {
    steps.push_back({"Protokoll", {}, "pushOk"});
    steps.push_back({"vat", {}, "IDOK"});
    steps.push_back({"bidderData", {}, "IDOK"});
  }
  platform::ui::DialogScript::Activate(platform::ui::DialogScript(std::move(steps)));
}

// The minimum over the runs is used, as other load on the machine only adds time. The value 1e9
// merely has to exceed any real duration.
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

void OpenTenderAndBid(benchmark::State& state) {
  const auto folder = BenchFolder();
  BenchHost host;
  // One object serves all iterations, so each opening after the first starts from the state of the
  // one before.
  tendrix::TX_BidFiles files(host);
  for (auto _ : state)
    benchmark::DoNotOptimize(files.openFile(QString::fromStdString((folder / "bid.x84").string()),
                                            QString::fromStdString((folder / "tender.x83").string())));
  // The library multiplies the 20,000 items by the iterations and divides by the time: half a
  // second per opening gives 40,000 items/s.
  state.counters["items/s"] = benchmark::Counter(kCategories * kItems, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(OpenTenderAndBid)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to precede the QApplication, which loads the platform plugin in its constructor.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  if (!platform::ui::InstallQtMessagePump()) return 1;
  // Must come before the first openFile; otherwise a box would have no scripted answer.
  AnswerBoxes();
  const auto folder = BenchFolder();
  const std::string tender = (folder / "tender.x83").string();
  const std::string bid = (folder / "bid.x84").string();
  const std::string saved = (folder / "saved.x84").string();
  BenchHost host;
  tendrix::TX_BidFiles files(host);
  bool opened = false;
  const double open = BestSeconds(3, [&] {
    opened = files.openFile(QString::fromStdString(bid), QString::fromStdString(tender));
  });
  // Holds the result of the last of the three openings. Saving makes sense only with a bid loaded,
  // hence the exit.
  if (!opened) return 1;
  const double lint = BestSeconds(3, [&] {
    // Both files are checked because openFile is given both.
    if (std::system(("xmllint --noout '" + tender + "' '" + bid + "'").c_str()) != 0) std::exit(1);
  });
  bool written = false;
  const double save = BestSeconds(3, [&] {
    // Writes to saved.x84, so bid.x84 stays unchanged for the xmllint run and later openings.
    written = files.save(QString::fromStdString(saved), tendrix::GaebFormat::DaXml);
  });
  if (!written) return 1;
  const double lintSave = BestSeconds(3, [&] {
    // The suffix keeps xmllint's output apart from the file just saved.
    if (std::system(("xmllint --output '" + saved + ".lint' '" + bid + "'").c_str()) != 0) std::exit(1);
  });
  std::printf("files: %s, %s, %d items\n", tender.c_str(), bid.c_str(), kCategories * kItems);
  std::printf("open (read, check, take-over, recalculation): %.1f ms; xmllint --noout of both: %.1f ms; "
              "ratio %.2fx (aim: at most 3x)\n", open * 1e3, lint * 1e3, open / lint);
  std::printf("save: %.1f ms; xmllint --output: %.1f ms; ratio %.2fx (aim: at most 2x)\n", save * 1e3,
              lintSave * 1e3, save / lintSave);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
