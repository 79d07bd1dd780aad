// The PDF fixtures of the library's tests: the forms of testing/tender/make_pdf_forms.py, made
// once per program, and the files qpdf derives from them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/files.h"
#include "tender/libs/util/byte_string.h"

namespace tenmark::pdf_test {

// The folder holding form.pdf, form_rev2.pdf, form_noeof.pdf, form_zeros.pdf and the derived
// classic.pdf, r2.pdf, r3.pdf (empty user password, owner "owner") and xrefstream.pdf.
inline std::string fixtureFolder() {
  static const std::string folder = [] {
    const std::string dir = qem::testing::TempPath("pdf_forms");
    auto run = [](const std::vector<std::string>& args) {
      const auto result = qem::testing::RunCommand(args);
      if (result.exitCode != 0 && result.exitCode != 3) ADD_FAILURE() << result.output;
    };
    run({"python3", MAKE_PDF_FORMS, dir});
    const std::string form = dir + "/form.pdf";
    run({"qpdf", "--object-streams=disable", form, dir + "/classic.pdf"});
    run({"qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", "40", "--",
         "--object-streams=disable", form, dir + "/r2.pdf"});
    run({"qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--",
         "--object-streams=disable", form, dir + "/r3.pdf"});
    run({"qpdf", "--object-streams=generate", form, dir + "/xrefstream.pdf"});
    return dir;
  }();
  return folder;
}

inline std::string fixture(const std::string& name) { return fixtureFolder() + "/" + name; }

inline pelmo::ByteString readFixture(const std::string& path) {
  return pelmo::ByteString(qem::testing::ReadWholeFile(path));
}

inline std::string bytesText(const pelmo::ByteString& bytes) { return bytes.toStdString(); }

}  // namespace tenmark::pdf_test
