// The XML file signature's peers: the card road and the trust anchors it builds the chain from.
#pragma once

class CqemCertList;
class CqemSignerCard;

// Null for either: the kernel's card road, the installation's anchors. Tests hand in others;
// not thread-safe.
void CqemSetXmlSigningPeers(CqemSignerCard* card, CqemCertList* anchors) noexcept;
