// Fuzz target: the GAEB 2000 and GAEB 90 readers into the GAEB 2000 model, its check, the
// conversion to DA XML 3.1 and back, and both legacy writers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/gaeb_model.h"
#include "testing/fuzz/fuzz_env.h"

using platform::gaeb::GAEB_GAEB;
using platform::gaeb::GXML_GAEB;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  GAEB_GAEB tender;
  tender.SetOption("enableGaeb90");
  tender.ReadBytes(bytes);
  GAEB_GAEB model;
  model.SetOption("enableGaeb90");
  model.SetTenderDocumentCallback([&tender] { return &tender; });
  if (!model.ReadBytes(bytes)) return 0;
  model.Check(1);
  GXML_GAEB xml;
  model.TransferToXml(xml);
  std::string text;
  xml.Serialize(text);
  GAEB_GAEB back;
  back.TakeFromXml(xml);
  back.Serialize(text);  // GAEB 2000
  back.SetOption("enableGaeb90");
  back.Serialize(text);
  return 0;
}
