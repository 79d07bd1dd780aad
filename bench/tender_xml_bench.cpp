// The signing application's XML library on a 50 MB question catalogue (parse, then write the
// tree back), beside `xmllint --noout` of the same file in the same run (the peer); target at
// most 1.5x.
#include "bench/bench_folder.h"
#include "tender/signer/xml/xml.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/compare_report.h"

namespace {

// Compares parsing and rewriting a generated document in memory with a command-line parser reading
// the same document from disk. Catalogue() generates the text once and CatalogueFile() stores it
// for the peer. Both benchmarks obtain their input before the loop, so neither generation nor the
// file write is timed. Throughput on both sides is based on the text's real size, which lies
// slightly above this constant.
constexpr std::size_t kBytes = 50u * 1000 * 1000;

const std::string& Catalogue() {
  static const std::string text = [] {
    std::string t = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Catalogue version=\"3\">\n <FileOverview>"
                    "<r><l>Fragen</l><v>12</v></r></FileOverview>\n";
    // The size is tested before each question is added, so the text passes the limit by at most
    // one question and the closing tag.
    for (unsigned n = 0; t.size() < kBytes; ++n) {
      // Each question mixes quote styles, an entity, CDATA, a comment and an empty element. The
      // literal is split after \xdf because the following e is a hex digit and would join the
      // escape. The two bytes are ISO-8859-1, as the XML declaration says. For n = 3 the CDATA
      // holds "21 &lt; 100", where &lt; stays plain text.
      t += " <Question id=\"q" + std::to_string(n) + "\" kind='choice'>\n  <Text>Wie viele Einheiten &amp; welche Gr\xf6\xdf"
           "e werden je Los geliefert?</Text>\n  <Answer><![CDATA[" + std::to_string(n * 7) + " &lt; 100]]></Answer>\n"
           "  <!-- answered -->\n  <Note/>\n </Question>\n";
    }
    t += "</Catalogue>\n";
    return t;
  }();
  return text;
}

const std::string& CatalogueFile() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tender-xml-XXXXXX").string();
    const char* folder = mkdtemp(pattern.data());
    // Registered only if the folder was made, so the /tmp fallback is never added.
    if (folder) qem::bench::Leftovers::Add(folder);
    const std::string file = std::string(folder ? folder : "/tmp") + "/catalogue.xml";
    std::ofstream(file, std::ios::binary).write(Catalogue().data(), static_cast<std::streamsize>(Catalogue().size()));
    return file;
  }();
  return path;
}

void BM_TenmarkXmlParseWrite(benchmark::State& state) {
  const std::string& text = Catalogue();
  std::size_t written = 0;
  for (auto _ : state) {
    // Document and output are local to the iteration, so building and freeing the tree both count.
    tenmark::xml::Document document;
    std::string error;
    if (!tenmark::xml::parse(text, document, error)) state.SkipWithError(error.c_str());
    tenmark::xml::Output out;
    // The output should be about as long as the input, so that much room is requested at once.
    out.reserve(text.size());
    document.root->write(out);
    written = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  if (written == 0) state.SkipWithError("nothing written");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TenmarkXmlParseWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_XmllintNoout(benchmark::State& state) {
  const std::string command = "xmllint --noout '" + CatalogueFile() + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("xmllint failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Catalogue().size()));
}
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

QEM_BENCH_COMPARE("BM_TenmarkXmlParseWrite", "BM_XmllintNoout", "at most 1.5x");

}  // namespace

QEM_BENCH_MAIN()
