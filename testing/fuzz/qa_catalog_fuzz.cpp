// Fuzz target: a question catalogue as rulecheck meets it: parsed, written back unchanged, its
// tree built and counted on the offscreen platform, its counters updated, and its printed
// report composed from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QApplication>

#include "tender/qacatalog/catalog_printer.h"
#include "tender/qacatalog/qa_document.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/question_view.h"
#include "testing/fuzz/fuzz_env.h"

namespace {
QApplication* gApp = nullptr;
}

// fontconfig keeps its configuration for the process's first text layout (as testing/lsan.supp
// says for the tests).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qem::fuzz::PrepareEnvironment();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  gApp = new QApplication(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  qacatalog::QADocument document;
  document.loadBytes(bytes);
  const std::string text = document.text();
  // What was read is written back as it was: a second read gives the same text.
  qacatalog::QADocument again;
  again.loadBytes(text);
  if (again.text() != text) std::abort();
  {
    qacatalog::QuestionView view(&document, nullptr, "listView1");
    view.fill();
    const qacatalog::FolderStatistics s = view.rootItem()->statistics();
    if (s.answered < 0 || s.unanswered < 0 || s.koAnswered != s.koMet + s.koNotMet) std::abort();
    document.updateOverview(s);
    view.rootItem()->reset();
  }
  qacatalog::CatalogPrinter printer(nullptr, QString(), QString());
  if (printer.setCatalogue(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))) {
    QString title, subtitle;
    printer.compose(title, subtitle);
    printer.html();
  }
  return 0;
}
