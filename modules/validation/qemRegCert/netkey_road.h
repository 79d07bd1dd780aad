// The NetKey preparation's road in the module: the card's APDUs through the kernel's token
// interface, the suite's options through the options client, the PIN job on a job object of
// the job server, information boxes.
#pragma once

#include <memory>
#include <string>

#include "core/config/module.h"
#include "modules/validation/qemRegCert/netkey_preparation.h"

// Runs the preparation on the card's token entry (a handle-table token of the token list).
CqemNetKeyOutcome CqemRunNetKeyPreparation(CqemModule* tokenInterface, DWORD tokenEntry,
                                           const std::string& moduleFolder);

// The card behind a token entry (a handle-table token of the token list), its commands through
// the token interface; null without a token interface or entry.
std::unique_ptr<CqemRegCertCard> CqemTokenEntryCard(CqemModule* tokenInterface, DWORD tokenEntry);

// A card that answers no command (a record without a token entry).
class CqemNoCard final : public CqemRegCertCard {
 public:
  bool Transmit(const std::string&, std::string& response) override {
    response.clear();
    return false;
  }
};
