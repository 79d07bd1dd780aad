// Loading and saving unchanged a 5,000-question catalogue with rulecheck's document, beside
// xmllint --noout plus cp of the same file (both wall-clock, as the peer runs as processes).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/compare_report.h"
#include "tender/qacatalog/qa_document.h"

namespace {

// Times a load and save through QADocument against xmllint and cp run by a shell. Both sides read
// the one generated catalogue from cataloguePath and write their results beside it in
// catalogueFolder, so the folder's removal at exit takes the outputs along. The generation happens
// before either timed loop.
constexpr int kQuestions = 5000;
// Gives 5000 / 50 = 100 folders. kQuestions has to stay a multiple of this, since a folder's end
// tag is written only after its 50th question.
constexpr int kPerFolder = 50;

// The bench's own folder, removed at exit.
struct BenchFolder {
  BenchFolder() {
    char pattern[] = "/tmp/qacatalog-bench-XXXXXX";
    // mkdtemp fills in the X characters in place. If it fails, path stays empty and the destructor
    // removes nothing.
    if (mkdtemp(pattern)) path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

const std::string& catalogueFolder() {
  static const BenchFolder folder;
  return folder.path;
}

const std::string& cataloguePath() {
  // Built on the first call; the stream closes as the lambda returns, so callers get the path of a
  // fully written file.
  static const std::string path = [] {
    const std::string file = catalogueFolder() + "/catalogue.xml";
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n  <FileOverview>\n"
           "    <QAnswered><value>0</value></QAnswered>\n  </FileOverview>\n";
    for (int q = 0; q < kQuestions; ++q) {
      // Question 50 opens the second folder, with the name "Kapitel 1" and the nr 2; its own nr
      // restarts at 1.
      if (q % kPerFolder == 0) out << "  <folder>\n    <name>Kapitel " << q / kPerFolder << "</name>\n    <nr>" << q / kPerFolder + 1 << "</nr>\n";
      out << "    <question type=\"singleselect\" ID=\"" << q << "\">\n      <nr>" << q % kPerFolder + 1
          << "</nr>\n      <questionlabel>Frage " << q << "</questionlabel>\n"
          << "      <questiontext>Wie lautet die Antwort auf Frage " << q << "?</questiontext>\n"
          << "      <weight>5</weight>\n      <questionanswer value=\"a\" points=\"1\">Ja</questionanswer>\n"
          << "      <questionanswer value=\"b\" points=\"2\">Nein</questionanswer>\n"
          << "      <answervalue>a</answervalue>\n      <comment/>\n    </question>\n";
      if (q % kPerFolder == kPerFolder - 1) out << "  </folder>\n";
    }
    out << "</catalogue>";
    return file;
  }();
  return path;
}

void LoadAndSaveUnchanged(benchmark::State& state) {
  const std::string& in = cataloguePath();
  const std::string out = catalogueFolder() + "/saved.xml";
  for (auto _ : state) {
    // A new document in each round, so that nothing held from the last load shortens the next one.
    qacatalog::QADocument document;
    document.load(in);
    if (!document.save(out)) state.SkipWithError("save failed");
  }
}
BENCHMARK(LoadAndSaveUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void XmllintAndCopy(benchmark::State& state) {
  // cp runs only if xmllint accepts the file, so a parse failure also shows in the status.
  const std::string command = "xmllint --noout " + cataloguePath() + " && cp " + cataloguePath() + " " +
                              catalogueFolder() + "/copied.xml";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("xmllint or cp failed");
}
BENCHMARK(XmllintAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

QEM_BENCH_COMPARE("LoadAndSaveUnchanged", "XmllintAndCopy", "within 2x");

}  // namespace

QEM_BENCH_MAIN()
