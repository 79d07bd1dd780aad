// ConnectorBridge: the SDK connector (qemCnn) loaded for one PKAVR_ call, its flat API bound by
// name, and released again before the call returns.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/variant.h"
#include "platform/os/library.h"

namespace pelmo::card {

class ConnectorBridge {
 public:
  ConnectorBridge() = default;
  ~ConnectorBridge() { release(); }
  ConnectorBridge(const ConnectorBridge&) = delete;
  ConnectorBridge& operator=(const ConnectorBridge&) = delete;

  // Loads the connector by its absolute path (never from the current folder, which a caller's
  // document may share with a planted library) and initialises it: its result, or 0x80004005
  // when the file or an entry point is missing.
  std::int32_t load(const std::string& path);
  std::int32_t setJob(std::int32_t jobId, std::int32_t flags);
  std::int32_t setData(std::uint32_t dataId, const VARIANT& value, std::int32_t flags);
  std::int32_t setText(std::uint32_t dataId, const char* text);
  std::int32_t setNumber(std::uint32_t dataId, std::int32_t number);
  std::int32_t doJob(std::int32_t flags);
  // The item into value (cleared first by the caller's holder).
  std::int32_t getData(std::uint32_t dataId, std::int32_t flags, VARIANT* value);
  // The item as UTF-8 text; the status of the read.
  std::int32_t getText(std::uint32_t dataId, std::string& text);
  std::int32_t closeJob(std::int32_t flags);
  std::int32_t release();
  bool isBound() const { return m_module != nullptr; }

  // The installation's connector: qemCnn beside this library.
  static std::string installedConnectorPath();

 private:
  HMODULE m_module = nullptr;
  FARPROC m_entries[8] = {};
};

}  // namespace pelmo::card
