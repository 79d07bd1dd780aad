// The support report's entries for a card reader and for a CT-API driver file.
#pragma once

#include <string>

namespace diagkit {

struct ReaderEntry {
  std::string maker;       // the PC/SC reader name for a PC/SC reader
  std::string readerType;
  std::string version;
  std::string card;        // the card's model name; empty without a card
  std::string interfaceText;
  std::string cardText;
};

struct DriverEntry {
  std::string fileName;    // InternalName
  std::string version;     // FileVersion
  std::string maker;       // CompanyName
  std::string description; // FileDescription
};

}  // namespace diagkit
