// The tool's command line as whole tokens; a switch is present only as a token of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace setupclean {

class SwitchLine final {
 public:
  SwitchLine() = default;
  explicit SwitchLine(std::vector<std::string> tokens) : m_tokens(std::move(tokens)) {}
  // argv[1] ... argv[argc - 1].
  SwitchLine(int argc, const char* const* argv);

  // True when one token equals the switch exactly (case matters): "-sclean" inside a path, in
  // capitals or as part of a longer word is not the switch.
  bool Has(std::string_view name) const;
  bool Empty() const { return m_tokens.empty(); }
  const std::vector<std::string>& Tokens() const { return m_tokens; }

 private:
  std::vector<std::string> m_tokens;
};

}  // namespace setupclean
