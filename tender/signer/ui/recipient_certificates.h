// The certificates of the authorised openers a package carries: gathered and checked before
// encryption, copied into a contract package's tree, and the recipient list of a package.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "tender/signer/model/operation_record.h"

class DokuListViewItem;
class QTreeWidgetItem;
class RootItems;

namespace tenmark {

class RecipientSelection;

// The folder of the openers' certificates.
extern const char kOpenersFolder[];

// One opener certificate found in the package.
struct OpenerCertificate {
  QString path;  // the entry's path
  std::string der;
  QString subject;
  QString refusal;  // empty when the certificate may be encrypted for
};

// The certificates of dattyp 102 below the openers' folder of the chosen roots (0 award, 1
// contract), in path order, each checked: it parses, its chain reaches a trusted root, it is valid
// now, not revoked, and its key may encipher keys. A ".crt" elsewhere (one the bidder inserted)
// never counts.
std::vector<OpenerCertificate> collectCertificates(ALock& operation, ::RootItems& roots, bool award,
                                                   bool contract);
// Names the installation's certificate store of the tendering side (Data/pelmo_trust.zip: the
// roots and CA certificates the openers' checks trust beside the built-in roots) to the
// certificate manager; before anything asks for the manager, once per process. A missing file
// is an empty store.
void addInstallationCertStore();
// The refusal text for one certificate's DER; empty when it may be used.
QString checkRecipientCertificate(const std::string& der, QString* subject = nullptr);

// Copies the openers' folder of the source root, hidden, under the target, with its ".crt"
// entries stored under their new paths. Nothing without that folder.
void dupRecipients(ALock& operation, DokuListViewItem* sourceRoot, QTreeWidgetItem* target);

// Fills the list from "signature/recipient.dat", else from the checked openers of the award
// documents; true when the list came from the tree (it then counts as modified).
bool loadRecipientList(ALock& operation, ::RootItems& roots, RecipientSelection& list);

}  // namespace tenmark
