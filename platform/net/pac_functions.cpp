// The proxy auto-configuration helper functions: names, addresses, shell expressions, ranges.
#include "platform/net/internal/pac_functions.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cctype>
#include <cmath>
#include <tuple>

namespace platform::pac {
namespace {

constexpr std::array<std::string_view, 7> kDays = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// parseInt: a number's integer part, or leading digits of a text; nullopt for NaN.
std::optional<long> ParseInt(const Value& value) {
  if (const double* number = std::get_if<double>(&value)) {
    if (!std::isfinite(*number)) return std::nullopt;
    return static_cast<long>(std::trunc(*number));
  }
  const std::string& text = std::get<std::string>(value);
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  long result = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (result > 100000000) break;  // far beyond any year, day or hour
    result = result * 10 + (text[i] - '0');
  }
  return negative ? -result : result;
}

template <std::size_t N>
int IndexOf(const std::array<std::string_view, N>& names, const Value& value) {
  const std::string* text = std::get_if<std::string>(&value);
  if (!text) return -1;
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == *text) return static_cast<int>(i);
  return -1;
}

// Drops a trailing "GMT" and reports it.
bool TakeGmt(std::vector<Value>& args) {
  if (args.empty()) return false;
  const std::string* last = std::get_if<std::string>(&args.back());
  if (!last || *last != "GMT") return false;
  args.pop_back();
  return true;
}

std::tm Fields(std::time_t now, bool gmt) {
  std::tm fields{};
  if (gmt)
    gmtime_r(&now, &fields);
  else
    localtime_r(&now, &fields);
  return fields;
}

template <class T>
bool InRange(const T& low, const T& high, const T& value) {
  return low <= high ? (low <= value && value <= high) : (value >= low || value <= high);
}

std::optional<in_addr_t> ParseIpv4(const std::string& text) {
  in_addr address{};
  if (inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  return address.s_addr;
}

}  // namespace

bool DnsDomainIs(std::string_view host, std::string_view domain) {
  return host.size() >= domain.size() && host.substr(host.size() - domain.size()) == domain;
}

bool IsPlainHostName(std::string_view host) {
  return host.find_first_of(".:") == std::string_view::npos;
}

bool IsResolvable(const std::string& host) { return DnsResolve(host).has_value(); }

bool LocalHostOrDomainIs(std::string_view host, std::string_view hostDomain) {
  if (host == hostDomain) return true;
  return hostDomain.size() > host.size() && hostDomain.substr(0, host.size()) == host &&
         hostDomain[host.size()] == '.';
}

int DnsDomainLevels(std::string_view host) {
  int dots = 0;
  for (char c : host) dots += c == '.';
  return dots;
}

std::optional<std::string> DnsResolve(const std::string& host) {
  if (host.empty()) return std::nullopt;
  if (ParseIpv4(host)) return host;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(found);
  if (!ok) return std::nullopt;
  return std::string(text);
}

std::string MyIpAddress() {
  ifaddrs* list = nullptr;
  std::string result = "127.0.0.1";
  if (getifaddrs(&list) != 0) return result;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
      result = text;
      break;
    }
  }
  freeifaddrs(list);
  return result;
}

bool ShExpMatch(std::string_view text, std::string_view expression) {
  // Iterative, with one back-tracking point: never exponential, whatever the script passes.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < expression.size() && expression[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < expression.size() && (expression[p] == '?' || expression[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < expression.size() && expression[p] == '*') ++p;
  return p == expression.size();
}

bool IsInNet(const std::string& host, const std::string& pattern, const std::string& mask) {
  const auto resolved = DnsResolve(host);
  if (!resolved) return false;
  const auto address = ParseIpv4(*resolved);
  const auto net = ParseIpv4(pattern);
  const auto bits = ParseIpv4(mask);
  if (!address || !net || !bits) return false;
  return (*address & *bits) == (*net & *bits);
}

bool WeekdayRange(const std::vector<Value>& given, std::time_t now) {
  std::vector<Value> args = given;
  const bool gmt = TakeGmt(args);
  if (args.empty()) return false;
  const int first = IndexOf(kDays, args[0]);
  const int last = args.size() >= 2 ? IndexOf(kDays, args[1]) : first;
  if (first < 0 || last < 0) return false;
  return InRange(first, last, Fields(now, gmt).tm_wday);
}

bool DateRange(const std::vector<Value>& given, std::time_t now) {
  std::vector<Value> args = given;
  const bool gmt = TakeGmt(args);
  if (args.empty()) return false;
  const std::tm today = Fields(now, gmt);
  const int year = today.tm_year + 1900;
  if (args.size() == 1) {
    const auto number = ParseInt(args[0]);
    if (!number) return IndexOf(kMonths, args[0]) == today.tm_mon;
    return *number < 32 ? today.tm_mday == *number : year == *number;
  }
  // Start and end as (year, month, day, hour, minute, second); each argument sets one field.
  using Moment = std::tuple<long, long, long, int, int, int>;
  Moment start{year, 0, 1, 0, 0, 0};
  Moment end{year, 11, 31, 23, 59, 59};
  bool dayOnly = false;
  const std::size_t half = args.size() / 2;
  for (std::size_t i = 0; i < args.size(); ++i) {
    Moment& target = i < half ? start : end;
    const auto number = ParseInt(args[i]);
    if (!number) {
      const int month = IndexOf(kMonths, args[i]);
      if (month < 0) return false;
      std::get<1>(target) = month;
    } else if (*number < 32) {
      if (i < half) dayOnly = args.size() <= 2;
      std::get<2>(target) = *number;
    } else {
      std::get<0>(target) = *number;
    }
  }
  if (dayOnly) std::get<1>(start) = std::get<1>(end) = today.tm_mon;
  const Moment current{year,          today.tm_mon, today.tm_mday,
                       today.tm_hour, today.tm_min, today.tm_sec};
  return InRange(start, end, current);
}

std::optional<bool> TimeRange(const std::vector<Value>& given, std::time_t now) {
  std::vector<Value> args = given;
  const bool gmt = TakeGmt(args);
  const std::tm today = Fields(now, gmt);
  std::vector<long> n;
  for (const Value& arg : args) {
    const auto number = ParseInt(arg);
    if (!number) return false;
    n.push_back(*number);
  }
  const long current = today.tm_hour * 3600L + today.tm_min * 60L + today.tm_sec;
  switch (n.size()) {
    case 0:
      return false;
    case 1:
      return today.tm_hour == n[0];
    case 2:
      return n[0] <= today.tm_hour && today.tm_hour <= n[1];
    case 4:
      return InRange(n[0] * 3600 + n[1] * 60, n[2] * 3600 + n[3] * 60 + 59, current);
    case 6:
      return InRange(n[0] * 3600 + n[1] * 60 + n[2], n[3] * 3600 + n[4] * 60 + n[5], current);
    default:
      return std::nullopt;
  }
}

}  // namespace platform::pac
