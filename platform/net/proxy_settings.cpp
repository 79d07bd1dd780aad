// Proxy settings from the user's registry, proxy list choice and bypass matching.
#include "platform/net/internal/proxy_settings.h"

#include "platform/os/ascii_case.h"
#include "platform/os/registry.h"

#include <algorithm>
#include <vector>

namespace platform::net {
namespace {

constexpr const char* kSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::string ReadText(HKEY key, const char* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) return {};
  std::string text(size, '\0');
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
      ERROR_SUCCESS)
    return {};
  text.resize(std::min<std::size_t>(size, text.find('\0')));
  return text;
}

DWORD ReadNumber(HKEY key, const char* name) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    return 0;
  return value;
}

bool IsSeparator(char c) {
  return c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

std::vector<std::string_view> Entries(std::string_view list, bool commaSeparates) {
  std::vector<std::string_view> entries;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && IsSeparator(list[i]) && (commaSeparates || list[i] != ',')) ++i;
    std::size_t end = i;
    while (end < list.size() && !(IsSeparator(list[end]) && (commaSeparates || list[end] != ',')))
      ++end;
    if (end > i) entries.push_back(list.substr(i, end - i));
    i = end;
  }
  return entries;
}

std::string_view StripScheme(std::string_view value) {
  const auto pos = value.find("://");
  return pos == std::string_view::npos ? value : value.substr(pos + 3);
}

}  // namespace

RegistryProxySettings ReadRegistryProxySettings() {
  RegistryProxySettings settings;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return settings;
  settings.enabled = ReadNumber(key, "ProxyEnable") != 0;
  settings.server = ReadText(key, "ProxyServer");
  settings.bypass = ReadText(key, "ProxyOverride");
  settings.autoConfigUrl = ReadText(key, "AutoConfigURL");
  RegCloseKey(key);
  return settings;
}

ProxyConfig PreconfiguredProxy() {
  RegistryProxySettings settings = ReadRegistryProxySettings();
  if (!settings.enabled || settings.server.empty()) return {};
  return {INTERNET_OPEN_TYPE_PROXY, std::move(settings.server), std::move(settings.bypass)};
}

std::optional<std::string> ChooseProxy(std::string_view list, bool secure) {
  const std::string_view wanted = secure ? "https" : "http";
  std::optional<std::string> generic;
  for (const std::string_view entry : Entries(list, false)) {
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) {
      // A scheme in front of a plain entry names the proxy's own protocol: only HTTP proxies.
      const auto scheme = entry.find("://");
      if (scheme != std::string_view::npos && LowerAsciiText(entry.substr(0, scheme)) != "http") continue;
      if (!generic && !StripScheme(entry).empty()) generic = std::string(StripScheme(entry));
      continue;
    }
    if (LowerAsciiText(entry.substr(0, equals)) == wanted && equals + 1 < entry.size())
      return std::string(StripScheme(entry.substr(equals + 1)));
  }
  return generic;
}

bool WildcardMatch(std::string_view pattern, std::string_view text) {
  // Iterative match with one back-tracking point: linear in practice, never exponential.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  auto same = [](char a, char b) { return platform::LowerAscii(a) == platform::LowerAscii(b); };
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && same(pattern[p], text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsBypassed(std::string_view bypass, std::string_view host, INTERNET_PORT port) {
  const std::string hostPort = std::string(host) + ":" + std::to_string(port);
  for (const std::string_view raw : Entries(bypass, true)) {
    const std::string_view entry = StripScheme(raw);
    if (LowerAsciiText(entry) == "<local>") {
      if (host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos)
        return true;
      continue;
    }
    if (WildcardMatch(entry, host) || WildcardMatch(entry, hostPort)) return true;
  }
  return false;
}

}  // namespace platform::net
