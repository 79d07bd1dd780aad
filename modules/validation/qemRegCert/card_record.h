// CqemCardRecord: what the registration reads of the kernel's record of one card through the
// card interface (the card's handle-table token, never an address), and the registration marks
// it writes back into the record's key entries.
#pragma once

#include <string>
#include <vector>

#include "core/config/module.h"
#include "modules/validation/qemRegCert/card_repairs.h"
#include "modules/validation/qemRegCert/postal_extras.h"
#include "modules/validation/qemRegCert/reg_cert_entry.h"

struct CqemCardRecord {
  std::string name;        // the card name
  std::string serialHex;   // the serial data, upper-case hex; empty when the card gave none
  std::string identifier;  // the card's identifier text (its folder name); may be empty
  std::string dataFolder;  // ends with a separator
  std::string cardOsModule;  // the card-OS module's file name, lower-cased; empty when none
  DWORD cardAppBinder = 0;   // the card-application module's binder token; 0 when none
  std::string cardAppModule; // its file name, lower-cased
  DWORD tokenEntry = 0;      // the token entry's handle-table token
  DWORD flags = 0;           // the card's flags (bit 31: the repairs ran once)
  bool markRepaired = false; // WriteBack sets bit 31
  bool markExport = false;   // WriteBack sets the card application's export flag (0x100000)
  std::vector<CqemRegCertEntry> entries;
  std::vector<DWORD> readUsage;  // the usage flags as read, by record index
  std::vector<CqemRegCertEntry> readEntries;  // the entries as read, by record index
  std::vector<CqemRepairPin> pins, readPins;  // the PIN entries (display name, use limits)
  std::string readName;

  // The record of the card whose token this is; false when the card interface does not know
  // it. Key entries without a certificate are kept (their der empty).
  static bool Read(CqemModule* cardInterface, DWORD card, CqemCardRecord& out);
  // Writes each entry's registration flags into its key entry, and its usage flags, key kind,
  // key-reference and security-environment texts where the pass changed them (a mark written
  // makes the kernel trust it over the key usage); changed PIN entries, a changed card name and
  // the repair mark.
  // The number of entries written.
  size_t WriteBack(CqemModule* cardInterface, DWORD card) const;
  // Takes the key entries of the entries the pass dropped out of the kernel's record (last to
  // first) and renumbers the rest as the kernel's list now stands. The number removed.
  size_t RemoveDropped(CqemModule* cardInterface, DWORD card);
  // Adds the certificate to the kernel's record as a new key entry with usage flags 0 (its
  // select path the command that found it), and to the entries. False when the card
  // interface refused it.
  bool AddCertificate(CqemModule* cardInterface, DWORD card, const CqemExtraCertificate& extra);
};
