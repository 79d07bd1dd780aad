// Fuzz target: the signing application's XML library: parse, every node's name, value and
// attributes, the tree written back and parsed again, and the question-catalogue statistics.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tender/signer/xml/file_overview_reader.h"
#include "tender/signer/xml/xml.h"
#include "testing/fuzz/fuzz_env.h"

namespace {

// Parses the input as XML, walks the tree, writes it out and parses that output again. The first
// tree then gets a new value and new attributes and is written once more. visit recurses through
// elements and ends at data nodes. The catalogue reader works on the raw bytes, whether or not the
// parse succeeded.
void visit(tenmark::xml::Node& node) {
  (void)node.name();
  if (tenmark::xml::Data* d = node.asData()) {
    (void)d->value();
    return;
  }
  tenmark::xml::Element* e = node.asElement();
  (void)e->attributes();
  (void)e->findChild("FileOverview");
  for (const auto& child : e->children()) visit(*child);
}

int ignore(void*, const char*, unsigned) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tenmark::xml::Document document;
  std::string error;
  if (tenmark::xml::parse(text, document, error)) {
    visit(*document.root);
    tenmark::xml::Output out;
    document.root->write(out);
    tenmark::xml::Document again;
    // The outcome is ignored: output that does not parse again is not reported as a finding.
    tenmark::xml::parse(out, again, error);
    // front() needs a non-empty list, hence the test; substr takes shorter input whole.
    if (!document.root->children().empty())
      if (tenmark::xml::Data* d = document.root->children().front()->asData()) d->setValue(text.substr(0, 64));
    document.root->setAttributes({{"a", text.substr(0, 16)}});
    out.clear();
    document.root->write(out);
  }
  int state = 0;
  const tenmark::CatalogueTextCallback callback{&ignore};
  // Empty input does not reach the catalogue reader.
  if (size) tenmark::readCatalogueFileOverview(text.data(), size, nullptr, &callback, &state);
  return 0;
}
