// The twelve helper functions of proxy auto-configuration scripts, as plain C++.
//
// They return what the functions of the same names return in the proxy auto-configuration
// format that browsers implement. Arguments are kept as the script passed them (text or number);
// the range functions take a variable count with an optional trailing "GMT".
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::pac {

// One argument as a script passed it.
using Value = std::variant<std::string, double>;

bool DnsDomainIs(std::string_view host, std::string_view domain);
bool IsPlainHostName(std::string_view host);
bool IsResolvable(const std::string& host);
bool LocalHostOrDomainIs(std::string_view host, std::string_view hostDomain);
int DnsDomainLevels(std::string_view host);
// The host's first IPv4 address in dotted form (an IPv4 literal as it is); nullopt when it does
// not resolve.
std::optional<std::string> DnsResolve(const std::string& host);
// The first IPv4 address of an interface that is up and not loopback, else "127.0.0.1".
std::string MyIpAddress();
// Shell expression: '*' any run, '?' one character, everything else itself (case matters).
bool ShExpMatch(std::string_view text, std::string_view expression);
bool IsInNet(const std::string& host, const std::string& pattern, const std::string& mask);

// The range functions judge the moment `now` (local time, or UTC with "GMT").
bool WeekdayRange(const std::vector<Value>& args, std::time_t now);
bool DateRange(const std::vector<Value>& args, std::time_t now);
// nullopt for a count of arguments the function does not know (3 or 5, or more than 6).
std::optional<bool> TimeRange(const std::vector<Value>& args, std::time_t now);

}  // namespace platform::pac
