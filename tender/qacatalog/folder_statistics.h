// The counts of questions and knock-out criteria below a folder.
#pragma once

#include <string>

namespace qacatalog {

struct FolderStatistics {
  int unanswered = 0;
  int answered = 0;
  int koAnswered = 0;
  int koUnanswered = 0;
  int koMet = 0;
  int koNotMet = 0;
  std::string title;
};

}  // namespace qacatalog
