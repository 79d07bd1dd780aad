// The twelve helper functions of proxy auto-configuration scripts, as plain C++.
//
// One implementation for both helper objects: the layer's stand-in and the update check's
// qemProxyHelper. Names (days, months, "GMT") are matched exactly as given; a caller that
// compares them without regard to case folds them first. Host and domain names compare without
// regard to ASCII case. Arguments are kept as the script passed them (text or number); the
// range functions take a variable count of values followed by an optional "GMT".
#pragma once

#include "platform/os/export.h"

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::pac {

// One argument as a script passed it. A number that is not finite counts as an argument that
// could not be converted.
using Value = std::variant<std::string, double>;

// The dotted IPv4 form the helpers accept without a look-up: only digits and dots, no dot first
// or after a dot, each run of digits below 256, exactly three dots ("1.2.3." passes; missing
// numbers read as 0).
QEM_PLATFORM_API bool IsAddressLiteral(std::string_view text);
// The four numbers of an address literal, most significant first.
QEM_PLATFORM_API std::array<unsigned, 4> LiteralBytes(std::string_view literal);

// The host ends with the domain (no label boundary needed; an empty domain always matches).
QEM_PLATFORM_API bool DnsDomainIs(std::string_view host, std::string_view domain);
// No "." (nor ":", so an IPv6 literal is no plain name).
QEM_PLATFORM_API bool IsPlainHostName(std::string_view host);
// An address literal, or a name the system resolves.
QEM_PLATFORM_API bool IsResolvable(const std::string& host);
// The host equals hostDomain, or is a name without "." that equals hostDomain's first label.
QEM_PLATFORM_API bool LocalHostOrDomainIs(std::string_view host, std::string_view hostDomain);
QEM_PLATFORM_API int DnsDomainLevels(std::string_view host);
// An address literal as it is, else the host's first IPv4 address in dotted form; nullopt when it
// does not resolve.
QEM_PLATFORM_API std::optional<std::string> DnsResolve(const std::string& host);
// The first IPv4 address of an interface that is up and not loopback, else "127.0.0.1": what the
// look-up of the host's own name gives on Windows (on Linux that name often maps to 127.0.1.1).
QEM_PLATFORM_API std::string MyIpAddress();
// Shell expression over the whole text: '*' any run, '?' one character, everything else itself
// (case matters).
QEM_PLATFORM_API bool ShExpMatch(std::string_view text, std::string_view expression);
// (host AND mask) == (pattern AND mask). The host is an address literal or resolved; pattern and
// mask must be four dotted numbers up to 255 each, anything else gives false (a mistyped mask
// read as 0.0.0.0 would match every host).
QEM_PLATFORM_API bool IsInNet(const std::string& host, const std::string& pattern,
                              const std::string& mask);

// The range functions judge the moment `now` (local time, or UTC when "GMT" follows the values).
//
// WeekdayRange(day [, day] [, "GMT"]): "SUN" to "SAT"; any other text counts as Sunday; a start
// after the end wraps over the week's end.
QEM_PLATFORM_API bool WeekdayRange(const std::vector<Value>& args, std::time_t now);
// DateRange: up to six leading values (a month name, else an integer: up to 1000 a day, above
// a year), then "GMT" or anything else. Known forms: one value; two of one kind; day month year;
// day month day month; month year month year; day month year day month year. Any other gives
// false. Ranges include both ends and wrap when the start is after the end.
QEM_PLATFORM_API bool DateRange(const std::vector<Value>& args, std::time_t now);
// TimeRange: leading integers, then an optional "GMT". One: the current hour. Two: an hour range,
// both hours inside. Four: (hour, minute) to the end of the last minute. Six: (h, m, s) from the
// start included to the end excluded. Ranges wrap over midnight when the start is after the end.
// Every argument but a final "GMT" must be an integer, else false; no values give false too.
// nullopt for 3, 5 or more than 6 values.
QEM_PLATFORM_API std::optional<bool> TimeRange(const std::vector<Value>& args, std::time_t now);

}  // namespace platform::pac
