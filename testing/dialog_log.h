// What the dialog script logged, in the form tests compare: its answer lines without a file
// dialog's filter list, for tests that check the caption and the answer, not the filters.
#pragma once

#include <regex>
#include <string>

namespace qem::testing {

// The log with " [filter; filter]" taken out of each answered file dialog's description.
inline std::string WithoutFileFilters(const std::string& log) {
  static const std::regex filters(R"((dialog '[^'\n]*'(?: \("[^"\n]*"\))?) \[[^\]\n]*\]:)");
  return std::regex_replace(log, filters, "$1:");
}

}  // namespace qem::testing
