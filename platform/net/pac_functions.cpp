// The proxy auto-configuration helper functions: names, addresses, shell expressions, ranges.
#include "platform/net/pac_functions.h"

#include "platform/os/ascii_case.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <tuple>

namespace platform::pac {
namespace {

constexpr std::array<std::string_view, 7> kDays = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// An integer argument: a number's integer part, or a text that is one integer (blanks around it
// allowed), as the automation conversion to a 32-bit integer reads it; nullopt otherwise.
std::optional<long> ParseInt(const Value& value) {
  if (const double* number = std::get_if<double>(&value)) {
    if (!std::isfinite(*number) || std::fabs(*number) > 2147483647.0) return std::nullopt;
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
    result = result * 10 + (text[i] - '0');
    if (result > 2147483647L) return std::nullopt;
  }
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i != text.size()) return std::nullopt;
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

// Four dotted decimal numbers up to 255, nothing else.
std::optional<std::array<unsigned, 4>> FourNumbers(std::string_view text) {
  std::array<unsigned, 4> bytes{};
  std::size_t i = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    const std::size_t begin = i;
    unsigned value = 0;
    while (i < text.size() && i - begin < 4 && text[i] >= '0' && text[i] <= '9')
      value = value * 10 + static_cast<unsigned>(text[i++] - '0');
    if (i == begin || i - begin > 3 || value > 255) return std::nullopt;
    bytes[part] = value;
  }
  if (i != text.size()) return std::nullopt;
  return bytes;
}

}  // namespace

bool IsAddressLiteral(std::string_view text) {
  int dots = 0;
  unsigned run = 0;
  bool digits = false;  // digits since the last dot (or the start)
  for (char c : text) {
    if (c == '.') {
      if (!digits) return false;  // first, or after another dot
      ++dots;
      digits = false;
      run = 0;
    } else if (c >= '0' && c <= '9') {
      run = run * 10 + static_cast<unsigned>(c - '0');
      if (run >= 256) return false;
      digits = true;
    } else {
      return false;
    }
  }
  return dots == 3;
}

std::array<unsigned, 4> LiteralBytes(std::string_view literal) {
  std::array<unsigned, 4> bytes{};
  std::size_t part = 0;
  for (char c : literal) {
    if (c == '.') {
      if (++part == bytes.size()) break;
    } else if (c >= '0' && c <= '9') {
      bytes[part] = (bytes[part] * 10 + static_cast<unsigned>(c - '0')) & 0xFF;
    }
  }
  return bytes;
}

bool DnsDomainIs(std::string_view host, std::string_view domain) {
  return host.size() >= domain.size() &&
         platform::EqualsNoCase(host.substr(host.size() - domain.size()), domain);
}

bool IsPlainHostName(std::string_view host) {
  return host.find_first_of(".:") == std::string_view::npos;
}

bool IsResolvable(const std::string& host) {
  return IsAddressLiteral(host) || DnsResolve(host).has_value();
}

bool LocalHostOrDomainIs(std::string_view host, std::string_view hostDomain) {
  if (hostDomain.size() < host.size()) return false;
  if (platform::EqualsNoCase(host, hostDomain)) return true;
  if (host.find('.') != std::string_view::npos || hostDomain.size() == host.size()) return false;
  return hostDomain[host.size()] == '.' && platform::EqualsNoCase(hostDomain.substr(0, host.size()), host);
}

int DnsDomainLevels(std::string_view host) {
  int dots = 0;
  for (char c : host) dots += c == '.';
  return dots;
}

std::optional<std::string> DnsResolve(const std::string& host) {
  if (IsAddressLiteral(host)) return host;
  if (host.empty()) return std::nullopt;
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
  const auto net = FourNumbers(pattern);
  const auto bits = FourNumbers(mask);
  if (!net || !bits) return false;
  std::array<unsigned, 4> address{};
  if (IsAddressLiteral(host)) {
    address = LiteralBytes(host);
  } else {
    const auto resolved = DnsResolve(host);
    if (!resolved) return false;
    address = LiteralBytes(*resolved);
  }
  for (std::size_t i = 0; i < address.size(); ++i)
    if ((address[i] & (*bits)[i]) != ((*net)[i] & (*bits)[i])) return false;
  return true;
}

bool WeekdayRange(const std::vector<Value>& given, std::time_t now) {
  std::vector<Value> args = given;
  const bool gmt = TakeGmt(args);
  if (args.empty()) return false;
  // A name that is none of the seven days counts as Sunday.
  const int first = std::max(IndexOf(kDays, args[0]), 0);
  const int last = args.size() >= 2 ? std::max(IndexOf(kDays, args[1]), 0) : first;
  return InRange(first, last, Fields(now, gmt).tm_wday);
}

bool DateRange(const std::vector<Value>& args, std::time_t now) {
  enum class Kind { Day, Month, Year };
  struct Part {
    Kind kind;
    long value;
  };
  std::vector<Part> parts;
  std::size_t i = 0;
  for (; i < args.size() && parts.size() < 6; ++i) {
    const std::string* text = std::get_if<std::string>(&args[i]);
    if (text && *text == "GMT") break;
    const int month = IndexOf(kMonths, args[i]);
    if (month >= 0) {
      parts.push_back({Kind::Month, month});
      continue;
    }
    const auto number = ParseInt(args[i]);
    if (!number) break;
    parts.push_back({*number <= 1000 ? Kind::Day : Kind::Year, *number});
  }
  // The argument right after the values decides the time base.
  const std::string* next = i < args.size() ? std::get_if<std::string>(&args[i]) : nullptr;
  const std::tm today = Fields(now, next && *next == "GMT");
  const long day = today.tm_mday, month = today.tm_mon, year = today.tm_year + 1900;
  const auto today_of = [&](Kind kind) {
    return kind == Kind::Day ? day : kind == Kind::Month ? month : year;
  };
  const auto kinds = [&](std::initializer_list<Kind> expected) {
    if (expected.size() != parts.size()) return false;
    std::size_t k = 0;
    for (Kind kind : expected)
      if (parts[k++].kind != kind) return false;
    return true;
  };
  using Tuple = std::tuple<long, long, long>;
  switch (parts.size()) {
    case 1:
      return parts[0].value == today_of(parts[0].kind);
    case 2:
      return parts[0].kind == parts[1].kind &&
             InRange(parts[0].value, parts[1].value, today_of(parts[0].kind));
    case 3:
      return kinds({Kind::Day, Kind::Month, Kind::Year}) && parts[0].value == day &&
             parts[1].value == month && parts[2].value == year;
    case 4:
      if (kinds({Kind::Day, Kind::Month, Kind::Day, Kind::Month}))
        return InRange(Tuple{0, parts[1].value, parts[0].value},
                       Tuple{0, parts[3].value, parts[2].value}, Tuple{0, month, day});
      if (kinds({Kind::Month, Kind::Year, Kind::Month, Kind::Year}))
        return InRange(Tuple{parts[1].value, parts[0].value, 0},
                       Tuple{parts[3].value, parts[2].value, 0}, Tuple{year, month, 0});
      return false;
    case 6:
      return kinds({Kind::Day, Kind::Month, Kind::Year, Kind::Day, Kind::Month, Kind::Year}) &&
             InRange(Tuple{parts[2].value, parts[1].value, parts[0].value},
                     Tuple{parts[5].value, parts[4].value, parts[3].value},
                     Tuple{year, month, day});
    default:
      return false;
  }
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
  // Start included, end excluded; a start after the last named moment wraps over midnight.
  const auto within = [current](long start, long end, bool wraps) {
    return wraps ? (current >= start || current < end) : (start <= current && current < end);
  };
  switch (n.size()) {
    case 0:
      return false;
    case 1:
      return today.tm_hour == n[0];
    case 2:  // both hours inside
      return within(n[0] * 3600, (n[1] + 1) * 3600, n[0] > n[1]);
    case 4: {  // up to the end of the last minute
      const long start = n[0] * 3600 + n[1] * 60, last = n[2] * 3600 + n[3] * 60;
      return within(start, last + 60, start > last);
    }
    case 6: {
      const long start = n[0] * 3600 + n[1] * 60 + n[2], end = n[3] * 3600 + n[4] * 60 + n[5];
      return within(start, end, start > end);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace platform::pac
