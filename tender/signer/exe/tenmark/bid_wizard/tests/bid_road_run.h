// The bid end to end as the road test and tenmarkdemo run it: the package with two openers, the
// wizard over the main window taken page by page, and the openers' side checked with openssl.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"

class MainWindow;

namespace tenmark_test {

// The staged road in a private installation under runDir with the kernel dialogs'
// encryption-certificate component (which the delivery lacks) and the soft token for signing;
// the kernel's certificate choice takes the token's single certificate without asking.
struct BidRoadStage {
  BidRoadStage(const std::string& stage, const std::string& encryptionCertsComponent, const std::string& runDir);
  ~BidRoadStage();

  // What the kernel's signature requests showed as their data, in order, as the road's script
  // logged them (the script shows the data line of each request it answers).
  std::vector<std::string> SignatureRequestData() const;

  qem::testing::PrivateInstallation installation;
  std::unique_ptr<qem::testing::StagedRoad> road;
  bool tokenReady = false;  // the soft token's key registered
};

// The key table of a bid that is signed, encrypted and uploaded to endpoint, its openers under
// "heftung1/Eröffnungsberechtigte" (dattyp 102), the bid's filled form (dattyp 13) whose
// "an_summe_angebot" the form data feeds from the bill's gross total, and its priced bill of
// quantities (dattyp 14, with its tender and result files) beside the offer.
std::string BidKeyTable(std::string endpoint);
// Its entries for make_package.py (an "@" names a file): the form (its total formTotal; the
// bill's result gives 72,45) and the priced bill are written into work by the test scripts;
// empty when a script failed.
std::vector<std::pair<std::string, std::string>> BidEntries(const std::string& work,
                                                            const std::string& formTotal = "72,45");
// The bid's form and bill in the package, the rows the notice page lists besides the notice.
inline constexpr char kBidForm[] = "heftung2/Angebotsschreiben.pdf";
inline constexpr char kPricedBill[] = "heftung2/LV.X84";
// The signed offer document among them.
inline constexpr char kSignedOffer[] = "heftung2/Angebot.pdf";

struct WizardRun {
  std::string failure;  // empty when the finish page showed the service's report
  QString integrity;    // the integrity page's log
  int notices = 0;      // rows of the notice page
  QStringList noticeRows;
  QString signer;       // the signing page's first row
  QString encryption;   // the encryption page's last text
  QString fingerprint;  // the report's hash
  // The main window's title on the summary, signing, encryption and upload pages, and the root
  // of its encrypted tab once the envelope is open: each names the package the bidder opened.
  QStringList titles;
  QString encryptedRoot;
  QImage finishPage;
  int finishColours = 0;  // distinct colours of the finish page (a blank page has one or two)
};

// Installs the bid workflow into the window's hooks and runs the wizard over the window with
// its own services (appFolder holds cacerts.pem), from the integrity page to the finish page.
// The dialogs of the road are answered by its script; the wizard's own boxes must not appear.
WizardRun RunWizard(MainWindow& window, const QString& appFolder);

// The wizard's integrity page alone: shown until Next goes on or the log holds the text, then
// a moment more (a failed check leaves Next off for good); the log in integrity, failure
// "Next off" or "". The wizard is closed again.
WizardRun RunIntegrityPage(MainWindow& window, const QString& appFolder, const QString& text);

// What the bidder was shown of the bid while the wizard worked on its working copies: the
// window's titles and the encrypted tab's root (run), and the data line of each signature
// request made during the run (requests), one line each as CheckOffer's. Each names the package
// opened (startingPackage), none the work folder.
std::vector<std::string> CheckShownNames(const WizardRun& run,
                                         const std::vector<std::string>& requests,
                                         const std::string& startingPackage,
                                         const std::string& workFolder);

// The openers' checks of the envelope the bidder sent (and the service stored), one line each:
// "ok <what>" or "FAILED <what>: <detail>". work is a folder for the opened files.
std::vector<std::string> CheckOffer(const std::string& envelope, const std::string& stored,
                                    const std::string& fingerprint, const std::string& work);

}  // namespace tenmark_test
