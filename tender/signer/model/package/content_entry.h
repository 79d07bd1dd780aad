// The description of one package entry (document or folder) as the key table gives it.
#pragma once

#include <QString>

#include <cstdint>
#include <set>

namespace tenmark {

struct ContentEntry {
  QString name{};  // one path component inside the package
  QString printed_string{};
  int32_t dattyp = 0;
  int32_t id = 0;
  bool folder = false;
  std::set<QString> allowed_extension{};  // ordered by code units, as they are written
  bool is_open = false;
  bool placeholder = false;
  bool hidden = false;
  QString name_83{};
  QString name_infoxml{};
  bool visited = false;
  QString status{};
  QString number{};
  QString description{};
  // Not in the file: 2 counts as visited, 1 as not visited, 0 leaves `visited` to decide.
  int visitState = 0;
  // Read inside a placeholder folder, or inserted by the bidder.
  bool insidePlaceholder = false;
  // Not in the file: the bidder may change the entry (folders the bidder made).
  bool editable = false;
};

}  // namespace tenmark
