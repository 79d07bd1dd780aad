// TerminalMgr: the list of all card terminals (CT-API and PC/SC), whose positions are the
// terminal numbers, the CT-API drivers it loaded, and the display names of terminal codes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tender/libs/card/ct_api_driver.h"
#include "tender/libs/card/manager.h"
#include "tender/libs/card/terminal.h"

namespace pelmo::card {

class ProcessMgr;

class TerminalMgr final : public Manager {
 public:
  explicit TerminalMgr(ProcessMgr* owner);
  ~TerminalMgr() override;
  const char* name() const override { return "TerminalMgr"; }

  ProcessMgr* owner() const { return m_owner; }
  std::uint32_t addDriver(std::unique_ptr<CtApiDriver> driver);
  // Appends the terminal and gives it its handle.
  std::uint32_t addTerminal(std::unique_ptr<Terminal> terminal);
  std::uint32_t getTerminalCount(std::int32_t* count) const;
  Terminal* getTerminal(std::size_t number) const;
  Terminal* findTerminal(std::uint32_t handle) const;
  // Fills the terminal fields of a 488-byte PelmoTerminalInfo record.
  std::uint32_t getTerminalInfo(std::uint8_t* record, Terminal* terminal);
  std::string lookupName(const char* code) const;
  std::int32_t getSlotCount(Terminal* terminal);
  std::uint32_t loadAllCTTerminals();

 private:
  ProcessMgr* m_owner;
  std::vector<std::unique_ptr<CtApiDriver>> m_drivers;
  std::vector<std::unique_ptr<Terminal>> m_terminals;
  std::map<std::string, std::string> m_names;
  bool m_loaded = false;
};

}  // namespace pelmo::card
