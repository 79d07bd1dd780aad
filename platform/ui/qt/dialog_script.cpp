// Dialog scripts: the text format, and the process's active script with its failures.
#include "platform/ui/qt/dialog_script.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "platform/ui/qt/internal/script_support.h"

namespace platform::ui {
namespace {

// Strips spaces and tabs only; a blank text gives an empty view. The result points into the
// caller's text, so it lives no longer than that text.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// An empty text is not a number, so callers never pass an empty string on to a conversion.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The one script of the process. The mutex guards every other member, and used[i] tells whether
// steps[i] was taken, so both vectors must keep the same length.
struct ScriptState {
  std::mutex mutex;
  bool decided = false;  // activated, deactivated, or the environment looked at
  bool active = false;
  std::vector<DialogStep> steps;
  std::vector<bool> used;
  std::vector<std::string> failures;
};

// Built on the first call, which the language makes thread-safe.
ScriptState& State() {
  static ScriptState state;
  return state;
}

// The caller holds the mutex. The flags are sized before the steps are moved away; afterwards
// steps.size() would no longer give their number.
void ActivateLocked(ScriptState& state, std::vector<DialogStep> steps) {
  state.decided = true;
  state.active = true;
  state.used.assign(steps.size(), false);
  state.steps = std::move(steps);
  state.failures.clear();
}

void FailLocked(ScriptState& state, const std::string& message) {
  ScriptLog("FAILED: " + message);
  state.failures.push_back(message);
}

// With the state locked: loads QEM_DIALOG_SCRIPT; true when it named a good script.
bool LoadEnvironmentLocked(ScriptState& state) {
  // Set before the outcome is known, so an unset variable or a bad file is not looked at again by
  // EnsureDecidedLocked.
  state.decided = true;
  const char* path = std::getenv("QEM_DIALOG_SCRIPT");
  if (!path || !*path) return false;
  std::string error;
  // Runs with the mutex held, which works because Load and Parse never touch the shared state;
  // locking it again there would deadlock.
  auto script = DialogScript::Load(path, error);
  if (!script) {
    // Activation comes first because it clears the failures; the other way round the load error
    // would be lost.
    ActivateLocked(state, {});
    FailLocked(state, error);
    return false;
  }
  ActivateLocked(state, script->Steps());
  ScriptLog(std::to_string(state.steps.size()) + " steps from " + path);
  return true;
}

void EnsureDecidedLocked(ScriptState& state) {
  if (!state.decided) LoadEnvironmentLocked(state);
}

}  // namespace

// Reads line by line, each section opening a step that the following lines fill. Stops at the
// first bad line and returns no partial script. Text without any section is a valid script of no
// steps.
std::optional<DialogScript> DialogScript::Parse(std::string_view text, std::string& error) {
  std::vector<DialogStep> steps;
  bool hasButton = false;
  std::size_t lineNumber = 0;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNumber) + ": " + what;
    return std::nullopt;
  };
  while (!text.empty()) {
    ++lineNumber;
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // A newline at the very end leaves an empty rest, so it adds no further line to the count.
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    // Must precede Trim, which leaves a carriage return in place; Load reads in binary mode, so
    // CRLF files arrive with it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;

    if (line.front() == '[') {
      if (line.back() != ']') return fail("a section needs its closing ']'");
      std::string_view match = Trim(line.substr(1, line.size() - 2));
      if (match == "*") match = {};
      steps.push_back(DialogStep{std::string(match), {}, "IDOK"});
      hasButton = false;
      continue;
    }
    // Only the first '=' splits, so a value may contain more: IDC_PIN=a=b types "a=b".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return fail("expected [dialog], field=text or button=ID");
    const std::string_view key = Trim(line.substr(0, equals));
    std::string_view value = Trim(line.substr(equals + 1));
    // Trimming happened outside the quotes, so spaces inside them survive. A lone quote mark is
    // too short to be a pair and stays part of the value.
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (quoted) value = value.substr(1, value.size() - 2);
    if (key.empty()) return fail("a field needs a name before '='");
    if (steps.empty()) return fail("'" + std::string(key) + "' comes before the first [dialog]");
    DialogStep& step = steps.back();
    // The words button, click, show and delay are taken before field names are considered, so no
    // field of such a name can be typed into.
    if (key == "button" || key == kClickEntry) {
      if (key == "button" && hasButton) return fail("a second button for the same dialog");
      if (value.empty()) return fail(std::string(key) + "= needs an id or an object name");
      // A quoted number is a button's object name (a control id), not a button id.
      if (!quoted && AllDigits(value) && StandardButtonId(value) == 0)
        return fail("button " + std::string(value) + " is not IDOK (1) to IDCONTINUE (11)");
      // A click joins the entries and so keeps its place among the typed fields, while button= is
      // held apart, as it is pressed last wherever it stands in the section.
      if (key == kClickEntry) {
        step.entries.emplace_back(std::string(key), std::string(value));
        continue;
      }
      step.button = std::string(value);
      hasButton = true;
      continue;
    }
    if (key == kShowEntry) {
      if (value.empty()) return fail("show= needs a field's object name");
      step.entries.emplace_back(std::string(key), std::string(value));
      continue;
    }
    if (key == "delay") {
      // Nine digits reach at most 999999999, which fits a 32-bit int; the answerer casts the delay
      // to int for its timer.
      if (value.empty() || !AllDigits(value) || value.size() > 9)
        return fail("delay= needs a number of milliseconds");
      step.delayMs = static_cast<unsigned>(std::stoul(std::string(value)));
      continue;
    }
    // Click and show entries never get here, so they may repeat; a typed field or list may appear
    // once per step.
    const bool repeated = std::any_of(step.entries.begin(), step.entries.end(),
                                      [&](const auto& entry) { return entry.first == key; });
    if (repeated) return fail("field " + std::string(key) + " given twice");
    step.entries.emplace_back(std::string(key), std::string(value));
  }
  return DialogScript(std::move(steps));
}

std::optional<DialogScript> DialogScript::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // Inserting a buffer that yields no characters also sets the fail state, so an empty file ends
  // here too.
  if (!in || !(text << in.rdbuf())) {
    error = "cannot read the dialog script " + path;
    return std::nullopt;
  }
  auto script = Parse(text.str(), error);
  if (!script) error = path + ": " + error;
  return script;
}

void DialogScript::Activate(DialogScript script) {
  ScriptState& state = State();
  std::lock_guard lock(state.mutex);
  ActivateLocked(state, std::move(script.m_steps));
}

// Marks the state as decided, so a later look does not load the environment's script. Failures
// recorded so far stay readable.
void DialogScript::Deactivate() {
  ScriptState& state = State();
  std::lock_guard lock(state.mutex);
  state.decided = true;
  state.active = false;
  state.steps.clear();
  state.used.clear();
}

// Loads even when a script was already decided on, and then replaces it with all steps unused
// again.
bool DialogScript::ActivateFromEnvironment() {
  ScriptState& state = State();
  std::lock_guard lock(state.mutex);
  return LoadEnvironmentLocked(state);
}

bool DialogScript::IsActive() {
  ScriptState& state = State();
  std::lock_guard lock(state.mutex);
  EnsureDecidedLocked(state);
  return state.active;
}

// Hands out a copy, so the caller can keep the step after the lock is released or the script
// replaced.
std::optional<DialogStep> DialogScript::TakeStep(std::string_view objectName,
                                                 std::string_view caption) {
  ScriptState& state = State();
  std::lock_guard lock(state.mutex);
  EnsureDecidedLocked(state);
  if (!state.active) return std::nullopt;
  // Finds the first unused step that fits and marks it, so each step answers one dialog.
  auto take = [&](auto&& fits) -> std::optional<DialogStep> {
    for (std::size_t i = 0; i < state.steps.size(); ++i) {
      if (state.used[i] || !fits(state.steps[i])) continue;
      state.used[i] = true;
      return state.steps[i];
    }
    return std::nullopt;
  };
  // Named steps are searched through before any unnamed one. With [*] followed by [PinDialog], a
  // dialog named PinDialog takes the second step and leaves the first for another dialog.
  if (auto named = take([&](const DialogStep& step) {
        return !step.match.empty() && (step.match == objectName || step.match == caption);
      }))
    return named;
  return take([](const DialogStep& step) { return step.match.empty(); });
}

void DialogScript::RecordFailure(const std::string& message) {
  ScriptState& state = State();
  std::lock_guard lock(state.mutex);
  FailLocked(state, message);
}

// Returns a copy made under the lock, as other threads may add failures meanwhile.
std::vector<std::string> DialogScript::Failures() {
  ScriptState& state = State();
  std::lock_guard lock(state.mutex);
  return state.failures;
}

std::size_t DialogScript::StepsLeft() {
  ScriptState& state = State();
  std::lock_guard lock(state.mutex);
  // After Deactivate there are no flags left, so the count is 0.
  return static_cast<std::size_t>(std::count(state.used.begin(), state.used.end(), false));
}

}  // namespace platform::ui
