/*
 * Keeps the terminals and the CT-API drivers beneath them, and finds a terminal by position or by
 * handle. loadAllCTTerminals probes a fixed series of driver libraries: one that binds and whose
 * terminal opens is kept through addDriver and addTerminal, and the terminal is then closed again.
 * Positions in m_terminals are the terminal numbers, so the probing order decides the numbering.
 * CT terminals are built on a plain pointer to their driver, which is why they are destroyed
 * before any driver is unloaded.
 */
#include "tender/libs/card/terminal_mgr.h"

#include <atomic>
#include <cstring>

#include "tender/libs/card/card_result.h"
#include "tender/libs/card/card_support.h"
#include "tender/libs/card/ct_terminal.h"

namespace pelmo::card {

namespace {

// Handles stay unique across process managers, so one taken before Pelmo_exit is unknown after.
std::atomic<std::uint32_t> g_nextHandle{0x100};

// Cuts the text to fit and always ends it with a zero: with capacity 32, a text of 40 characters
// gives 31 bytes and a zero at offset + 31. Bytes after the zero keep their old values. The
// capacity must be at least 1, since capacity - 1 would wrap around at 0.
void copyText(std::uint8_t* record, std::size_t offset, std::size_t capacity,
              const std::string& text) {
  const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(record + offset, text.data(), n);
  record[offset + n] = 0;
}

// A code may fill all ten bytes and leave no room for a terminating zero, so the search for the
// end is bounded by the field size.
std::string codeText(const char (&field)[10]) {
  return std::string(field, strnlen(field, sizeof field));
}

}  // namespace

TerminalMgr::TerminalMgr(ProcessMgr* owner) : m_owner(owner) {
  // Keys are compared whole, including their spaces: "CDM  " is found only with both trailing
  // blanks, and "MKT-52" does not match the entry "MKT-5".
  m_names = {{"DETWK", "Towitoko"},
             {"CDM  ", "CHIPDRIVE mirco"},
             {"4.3  ", "Software Version 4.3"},
             {"DEUTI", "Omnikey"},
             {"CM   ", "CardMan"},
             {"03.30", "Software Version 3.3"},
             {"DESCT", "Reiner SCT"},
             {"ECUSB", "e-com USB"},
             {"PPUSB", "pinpad USB"},
             {"PPLPT", "pinpad LPT"},
             {"CJACK", "cyberJack"},
             {" V2.0", "Software Version 2.0"},
             {"V3.6 ", "Software Version 3.6"},
             {"DECYM", "Cherry"},
             {"PC/SC", "Smartcard Keyboard 0"},
             {"DExxx", "Kobil Chipkartenterminal"},
             {"CT399", "KAAN Professional"},
             {"CT198", "KAAN Standard Plus"},
             {"CT C2", "KAAN Advanced"},
             {"V2.06", "Software Version 2.06"},
             {"V1.61", "Software Version 1.61"},
             {"V1.70", "Software Version 1.70"},
             {"V1.02", "Software Version 1.02"},
             {"DEORG", "ORGA Kartenterminal"},
             {"MKT-5", "MKT-5000 Slot 1"},
             {"MKT-52", "MKT-5000 Slot 2"},
             {"V 3.2", "Software Version 3.2"},
             {"V 1.0", "Software Version 1.0"},
             {"DESCM", "SCM Microsystem"},
             {"SPRx3", "SPR 532 Pinpad"},
             {"F4.15", "Software Version F4.15"}};
}

TerminalMgr::~TerminalMgr() {
  traceLine("-- TerminalMgr::~TerminalMgr");
  for (auto& terminal : m_terminals) {
    traceLine("-- TerminalMgr::~TerminalMgr Handle : %x ", terminal->handle());
    terminal.reset();
  }
  // Unloading waits until the loop above has destroyed the terminals, so no terminal is left
  // pointing at an unloaded driver.
  for (auto& driver : m_drivers) driver->unload();
}

std::uint32_t TerminalMgr::addDriver(std::unique_ptr<CtApiDriver> driver) {
  if (!driver) return kNullObject;
  m_drivers.push_back(std::move(driver));
  return 0;
}

std::uint32_t TerminalMgr::addTerminal(std::unique_ptr<Terminal> terminal) {
  if (!terminal) return kNullObject;
  // Counting starts at 0x100, which leaves 0 free to mean "no handle" in findTerminal.
  terminal->setHandle(g_nextHandle++);
  m_terminals.push_back(std::move(terminal));
  return 0;
}

std::uint32_t TerminalMgr::getTerminalCount(std::int32_t* count) const {
  // An empty list still sets the count to 0, but is reported as kNoTerminals rather than success.
  if (!count) return kNullObject;
  *count = static_cast<std::int32_t>(m_terminals.size());
  return m_terminals.empty() ? kNoTerminals : 0;
}

Terminal* TerminalMgr::getTerminal(std::size_t number) const {
  // The number counts from 0. A negative number converted to size_t becomes huge and so also ends
  // in null.
  return number < m_terminals.size() ? m_terminals[number].get() : nullptr;
}

Terminal* TerminalMgr::findTerminal(std::uint32_t handle) const {
  if (!handle) return nullptr;
  for (const auto& terminal : m_terminals)
    if (terminal->handle() == handle) return terminal.get();
  return nullptr;
}

std::string TerminalMgr::lookupName(const char* code) const {
  // A null code is searched as an empty one, because std::string cannot be built from null. A code
  // that is not in the table gives an empty name, not the code itself.
  const auto found = m_names.find(code ? code : "");
  return found == m_names.end() ? std::string() : found->second;
}

std::uint32_t TerminalMgr::getTerminalInfo(std::uint8_t* record, Terminal* terminal) {
  if (!record) return kNullObject;
  // Zeroed first, so that a null terminal still yields a complete set of fields: codes without
  // text, pinPad 0 and interface kind 0.
  TerminalInfo info{};
  if (terminal) terminal->getInfo(info);
  // Layout written here: pinPad at 0, interface kind at 132, three 32-byte texts at 136, 168 and
  // 200, and the 256-byte name at 232, ending at 488. Bytes 4 to 131 are not touched.
  copyText(record, 136, 32, lookupName(codeText(info.manufacturer).c_str()));
  copyText(record, 168, 32, lookupName(codeText(info.terminalType).c_str()));
  copyText(record, 200, 32, lookupName(codeText(info.softwareVersion).c_str()));
  // Copied bytewise, since a plain byte record need not be aligned for a 32-bit integer.
  std::memcpy(record, &info.pinPad, 4);
  std::memcpy(record + 132, &info.interfaceKind, 4);
  copyText(record, 232, 256, std::string(info.name, strnlen(info.name, sizeof info.name)));
  return 0;
}

std::int32_t TerminalMgr::getSlotCount(Terminal* terminal) {
  if (!terminal) return -1;
  const std::uint32_t sw =
      terminal->transmit(ApduCommand(ApduCommand::kReader, {0x20, 0x13, 0x00, 0x80, 0x00}));
  if (!isOk(sw)) return -1;
  ByteBuffer response;
  terminal->getResponse(response, 0);
  // The count is the second response byte, so a shorter response counts as failure and gives -1,
  // just like a rejected command.
  return response.size() >= 2 ? response.bytes()[1] : -1;
}

std::uint32_t TerminalMgr::loadAllCTTerminals() {
  // A second pass would append the same terminals again under new handles. The flag is set even if
  // no driver was found, so a reader library installed later is not picked up by this object.
  if (m_loaded) return 0;
  struct Row {
    const char* maker;
    const char* file;
    const char* init;
    const char* data;
    const char* close;
  };
  static const Row kRows[] = {
      {"Omnikey", "ctdeutin.dll", "CTDEUTICM_init", "CTDEUTICM_data", "CTDEUTICM_close"},
      {"Kobil", "ct32.dll", "CT_init", "CT_data", "CT_close"},
      {"Cherry", "chyctapisp.dll", "CT_init", "CT_data", "CT_close"},
      {"Towitoko", "ctpcsc32.dll", "CT_init", "CT_data", "CT_close"},
      {"Reinersct", "ctrsct32.dll", "CT_init", "CT_data", "CT_close"},
  };
  // The row index ties the table to the code below: row 1 gets the company name check, and the
  // switch picks the terminal class by position. Reordering or inserting rows means changing both.
  for (std::size_t row = 0; row < std::size(kRows); ++row) {
    const Row& r = kRows[row];
    auto driver = std::make_unique<CtApiDriver>(r.maker, r.file, r.init, r.data, r.close);
    // Checked before bind, so a ct32.dll that carries another company name is dropped without its
    // functions being bound.
    if (row == 1 && !hasCompanyName(driver->path(), "KOBIL Systems GmbH")) {
      driver->unload();
      continue;
    }
    if (driver->bind() != 0) {
      driver->unload();
      continue;
    }
    std::unique_ptr<CtTerminal> terminal;
    switch (row) {
      case 0:
        terminal = std::make_unique<OmnikeyTerminal>(this, driver.get());
        break;
      case 1:
        terminal = std::make_unique<KobilTerminal>(this, driver.get());
        break;
      case 2:
        terminal = std::make_unique<CherryTerminal>(this, driver.get());
        break;
      case 3:
        terminal = std::make_unique<TowitokoTerminal>(this, driver.get());
        break;
      default:
        terminal = std::make_unique<ReinerTerminal>(this, driver.get());
    }
    if (!terminal->open()) {
      // The terminal is destroyed while its driver is still loaded; the reverse order would leave
      // it with a driver already unloaded.
      terminal.reset();
      driver->unload();
      continue;
    }
    // Ownership moves into the lists next. The plain pointer stays valid, because the vector holds
    // pointers and the terminal itself does not move.
    CtTerminal* kept = terminal.get();
    addDriver(std::move(driver));
    addTerminal(std::move(terminal));
    kept->close();
  }

  // ORGA: the second slot, when the reader has one, is a terminal of its own on the same driver.
  auto driver = std::make_unique<CtApiDriver>("Orga", orgaDriverFileName(), "CTDEORGT1_init",
                                              "CTDEORGT1_data", "CTDEORGT1_close");
  if (driver->bind() != 0) {
    driver->unload();
    traceLine("!! TerminalMgr::loadAllCTTerminals() --> can not Load ORGA DLL!");
  } else {
    auto orga = std::make_unique<OrgaTerminal>(this, driver.get());
    TerminalInfo info{};
    if (!orga->open()) {
      traceLine("!! TerminalMgr::loadAllCTTerminals() --> can not init ORGA!");
      orga.reset();
      driver->unload();
    } else if (!orga->getInfo(info)) {
      orga.reset();
      driver->unload();
    } else {
      OrgaTerminal* first = orga.get();
      CtApiDriver* shared = driver.get();
      addDriver(std::move(driver));
      addTerminal(std::move(orga));
      // Asked while the first slot is still open, since the count comes from a command sent to the
      // reader. Only an answer of exactly 2 adds another terminal; -1 for failure leaves just the
      // first.
      const std::int32_t slots = getSlotCount(first);
      first->close();
      // The second slot reuses the driver already in m_drivers and does not add it again, so it is
      // unloaded once.
      if (slots == 2) addTerminal(std::make_unique<Mkt52Terminal>(this, shared, first));
    }
  }
  m_loaded = true;
  return 0;
}

}  // namespace pelmo::card
