// Fuzz target: the signing application's PDF reader on a file in memory (every object resolved
// through a handle, the trailer chain) and the form-field reader with its appearance texts.
#include <cstddef>
#include <cstdint>

#include "tender/signer/lib/pdf/pdf_document.h"
#include "tender/signer/lib/pdf/pdf_form_reader.h"
#include "tender/signer/lib/pdf/pdf_names.h"
#include "testing/fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pelmo::ByteString bytes(data, size);
  {
    tenmark::PdfDocument document;
    if (document.read(bytes)) {
      for (std::size_t i = 0; i < document.objectTable().size(); ++i) {
        const tenmark::PdfHandle handle(&document, static_cast<int>(i));
        static_cast<void>(handle.get(tenmark::pdf_names::Type).text());
        static_cast<void>(document.resolve(document.objectTable()[i].object.get()));
      }
      static_cast<void>(tenmark::PdfHandle(&document).get(tenmark::pdf_names::Root).get(tenmark::pdf_names::AcroForm));
    }
  }
  tenmark::PdfFormReader form;
  if (form.read(bytes))
    for (const auto& [name, field] : form.fields) static_cast<void>(field.appearanceText());
  return 0;
}
