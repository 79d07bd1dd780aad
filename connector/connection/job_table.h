// The connector's job table: a row per job it knows, with the roads the job takes through the
// connector and the data items a caller may set on it.
#pragma once

#include <span>

#include "platform/os/types.h"

// The roads of a job through the connector.
enum CqemConnectorRoad : BYTE {
  kCnnRoadServer = 0x01,       // SetJob hands it to the job server
  kCnnRoadSigning = 0x02,      // a signing job: DoJob refuses negative flags
  kCnnRoadLocal = 0x04,        // in local mode the connector runs it itself
  kCnnRoadLocalItems = 0x08,   // in local mode GetData answers its items from the connector
  kCnnRoadSignFlow = 0x10,     // the PDF signing flow runs it
  kCnnRoadCardSession = 0x20,  // opens or closes a card session
  kCnnRoadInSession = 0x40,    // an open card session lets it through
};

// Groups of items a row takes beside its own list.
enum CqemConnectorItemSet : BYTE {
  kCnnItemsVerification = 0x01,  // the verification report's items
  kCnnItemsRecipients = 0x02,    // the recipients' certificates, 0x80000010 to 0x8000001F
};

struct CqemConnectorJobRow {
  DWORD dwId;
  BYTE roads;
  BYTE itemSets;
  // Settable beside the parent window, the job session and the items of every job.
  std::span<const DWORD> items;
};

// The row of the id, or null for an id of no row.
const CqemConnectorJobRow* CqemFindConnectorJobRow(DWORD id) noexcept;
std::span<const CqemConnectorJobRow> CqemConnectorJobRows() noexcept;
// Whether the job's row takes the road (false for a job of no row).
bool CqemConnectorJobTakes(DWORD id, CqemConnectorRoad road) noexcept;
// Whether a caller may set the item on the job (the parent window, the session and the items
// of every job aside).
bool CqemConnectorJobItem(DWORD id, DWORD item) noexcept;
