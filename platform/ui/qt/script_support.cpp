// Button id names of dialog scripts, and the script's log on stderr.
#include "platform/ui/qt/internal/script_support.h"

#include <QDialogButtonBox>
#include <array>
#include <charconv>
#include <cstdio>

#include "platform/ui/qt/message_box.h"

namespace platform::ui {
namespace {

// Translates dialog button ids between their script names, their numbers and Qt's standard
// buttons, and writes script messages to stderr. Names are found by position in one array, Qt
// buttons by a linear search of a pair table that serves both directions; 0 means no match in the
// lookups that return a number.
constexpr std::array<std::string_view, 11> kNames = {
    "IDOK", "IDCANCEL", "IDABORT", "IDRETRY",    "IDIGNORE",   "IDYES",
    "IDNO", "IDCLOSE",  "IDHELP",  "IDTRYAGAIN", "IDCONTINUE",
};
// An id is its name's index plus one, so "IDCANCEL" at index 1 is 2. This checks the count and the
// first id but not the order between, which edits must keep.
static_assert(kNames.size() == IDCONTINUE && IDOK == 1);

struct QtPair {
  int id;
  QDialogButtonBox::StandardButton button;
};
// IDTRYAGAIN and IDCONTINUE have no row, so QtStandardButton answers 0 for them.
constexpr QtPair kQtButtons[] = {
    {IDOK, QDialogButtonBox::Ok},         {IDCANCEL, QDialogButtonBox::Cancel},
    {IDABORT, QDialogButtonBox::Abort},   {IDRETRY, QDialogButtonBox::Retry},
    {IDIGNORE, QDialogButtonBox::Ignore}, {IDYES, QDialogButtonBox::Yes},
    {IDNO, QDialogButtonBox::No},         {IDCLOSE, QDialogButtonBox::Close},
    {IDHELP, QDialogButtonBox::Help},
};

}  // namespace

// Accepts an exact, case-sensitive name or a decimal id: "IDCANCEL" and "2" both give 2.
int StandardButtonId(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (name == kNames[i]) return static_cast<int>(i) + 1;
  int value = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
  // The whole text must be a number, so "2x" and an empty name give 0.
  if (ec != std::errc() || end != name.data() + name.size()) return 0;
  return value >= IDOK && value <= IDCONTINUE ? value : 0;
}

// Ids outside the table come back as digits, such as "42", which StandardButtonId does not accept
// in return.
std::string ButtonIdName(int id) {
  if (id >= IDOK && id <= IDCONTINUE) return std::string(kNames[static_cast<std::size_t>(id - 1)]);
  return std::to_string(id);
}

unsigned QtStandardButton(int id) {
  for (const auto& pair : kQtButtons)
    if (pair.id == id) return static_cast<unsigned>(pair.button);
  return 0;
}

int ButtonIdFromQt(unsigned standardButton) {
  for (const auto& pair : kQtButtons)
    if (static_cast<unsigned>(pair.button) == standardButton) return pair.id;
  return 0;
}

void ScriptLog(std::string_view text) {
  std::string line = "dialog script: ";
  line.append(text);
  line.push_back('\n');
  // One write per line, so lines of several threads do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace platform::ui
