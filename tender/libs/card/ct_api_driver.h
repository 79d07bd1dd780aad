// CtApiDriver: one loaded CT-API driver of a reader maker and its three entry points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tender/libs/card/card_support.h"

namespace pelmo::card {

using CtInitFn = std::int8_t (*)(std::uint16_t terminal, std::uint16_t port);
using CtDataFn = std::int8_t (*)(std::uint16_t terminal, std::uint8_t* destination,
                                 std::uint8_t* source, std::uint16_t commandLength,
                                 const std::uint8_t* command, std::uint16_t* responseLength,
                                 std::uint8_t* response);
using CtCloseFn = std::int8_t (*)(std::uint16_t terminal);

class CtApiDriver {
 public:
  // Loads the driver file: the maker's file name in the installation folder (never a bare
  // name for the search path, so no other folder can slip a driver in).
  CtApiDriver(std::string maker, std::string fileName, std::string initName,
              std::string dataName, std::string closeName);

  // 0x10000001 when the file did not load; 0x10000002 when an entry point is missing; 0.
  std::uint32_t bind();
  void unload();

  const std::string& maker() const { return m_maker; }
  const std::string& path() const { return m_path; }

  CtInitFn init = nullptr;
  CtDataFn data = nullptr;
  CtCloseFn close = nullptr;

 private:
  std::string m_maker, m_fileName, m_initName, m_dataName, m_closeName, m_path;
  std::unique_ptr<DynamicLibrary> m_library;
};

}  // namespace pelmo::card
