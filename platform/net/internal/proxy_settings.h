// The user's proxy settings in the registry, and how a proxy list and a bypass list are read.
#pragma once

#include "platform/net/internal/internet_objects.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings, as far as it is set.
struct RegistryProxySettings {
  bool enabled = false;       // ProxyEnable != 0
  std::string server;         // ProxyServer
  std::string bypass;         // ProxyOverride
  std::string autoConfigUrl;  // AutoConfigURL
};

RegistryProxySettings ReadRegistryProxySettings();

// PRECONFIG resolved: PROXY with the registry's lists when a proxy is enabled and named, else DIRECT.
ProxyConfig PreconfiguredProxy();

// The proxy ("host:port") of the list for a request of the scheme, if any (see internet.h).
std::optional<std::string> ChooseProxy(std::string_view list, bool secure);

// True when the bypass list names the host (or "host:port").
bool IsBypassed(std::string_view bypass, std::string_view host, INTERNET_PORT port);

// Case-blind match of text against a pattern where '*' matches any run of characters.
bool WildcardMatch(std::string_view pattern, std::string_view text);

}  // namespace platform::net
