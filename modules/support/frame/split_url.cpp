// SplitUrl and SplitHttpUrl.
#include "modules/support/frame/split_url.h"

#include <cctype>

#include "platform/os/ascii_case.h"

namespace {

std::string Lower(std::string_view text) { return platform::LowerAsciiText(text); }

// A decimal port from 1 to 65535, else 0.
WORD PortOf(std::string_view text) {
  if (text.empty() || text.size() > 5) return 0;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value > 0 && value < 65536 ? static_cast<WORD>(value) : 0;
}

// Host (with a possible ":port") and path of the text after the scheme.
void CutHostAndPath(std::string_view rest, std::string& host, std::string& path) {
  const auto slash = rest.find('/');
  host = std::string(rest.substr(0, slash));
  path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
}

}  // namespace

bool SplitUrl(std::string_view url, CqemUrlParts& out) {
  out = CqemUrlParts{};
  if (url.empty()) return false;
  std::string_view rest = url;
  const auto marker = url.find("://");
  if (marker == std::string_view::npos) {
    out.scheme = "http";
    out.port = 0;
  } else {
    out.scheme = Lower(url.substr(0, marker));
    rest = url.substr(marker + 3);
    if (out.scheme == "sldap") out.scheme = "ldaps";
    if (out.scheme == "http") out.port = 80;
    else if (out.scheme == "https") out.port = 443;
    else if (out.scheme == "ldap") out.port = 389;
    else if (out.scheme == "ldaps") out.port = 636;
  }
  CutHostAndPath(rest, out.host, out.path);
  const auto colon = out.host.find(':');
  if (colon != std::string::npos) {
    if (const WORD port = PortOf(std::string_view(out.host).substr(colon + 1))) {
      out.port = port;
      out.host.resize(colon);
    }
  }
  return !out.host.empty();
}

bool SplitHttpUrl(std::string_view url, CqemUrlParts& out) {
  out = CqemUrlParts{};
  out.scheme = "http";
  out.port = 80;
  std::string_view rest = url;
  const auto marker = url.find("://");
  if (marker != std::string_view::npos) {
    if (Lower(url.substr(0, marker)) != "http") return false;
    rest = url.substr(marker + 3);
  }
  CutHostAndPath(rest, out.host, out.path);
  const auto colon = out.host.find(':');
  if (colon != std::string::npos) {
    const WORD port = PortOf(std::string_view(out.host).substr(colon + 1));
    out.port = port ? port : 80;
    out.host.resize(colon);
  }
  return !out.host.empty();
}
