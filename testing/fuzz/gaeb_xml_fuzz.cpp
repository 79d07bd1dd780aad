// Fuzz target: the DA XML reader (both name modes), its check, the writer and the markup
// parser; what was read must write and read back to the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/gaeb/daxml/gxml_document.h"
#include "testing/fuzz/fuzz_env.h"

using platform::gaeb::GXML_GAEB;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* options : {"", "anyObject"}) {
    GXML_GAEB doc;
    doc.SetOptions(options);
    if (!doc.ReadBytes(bytes)) continue;
    doc.Check(1);
    std::string text;
    if (!doc.Serialize(text)) continue;
    GXML_GAEB again;
    again.SetOptions(options);
    if (!again.ReadBytes(text) || !again.Root().SameTree(doc.Root())) std::abort();
    for (const auto& child : doc.Root().Children())
      if (child->IsElement()) child->SetMarkup(child->MarkupText());
  }
  platform::gaeb::GaebElement scratch("Text");
  scratch.SetMarkup(bytes);
  scratch.PlainText();
  return 0;
}
