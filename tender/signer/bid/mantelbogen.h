// The cover sheet: a signed message over the bidding text and the bid's documents, stored as an
// entry of type 200 named after the digest of its signed content, and the cover-sheet PDF filled
// with that digest and the bid time and shown to the bidder.
#pragma once

#include <QByteArray>
#include <QString>

#include "tender/signer/model/operation_record.h"
#include "tender/signer/ui/cover_sheet.h"

class QWidget;
class RootItems;

namespace tenmark {

class Mantelbogen {
 public:
  // Fills the package's cover-sheet PDF (HASH_VALUE: hexText of the fingerprint, BID_TIME: the
  // local time) into the working folder as "Mantelbogen.pdf"; its path, empty when the package
  // names none or nothing could be filled.
  static QString write(ALock* operation, const QByteArray& fingerprint);
  // write, then opens the file: through the desktop unless the setting "pdf_shellExec" is false,
  // else with the program of "pdf_app".
  static void show(ALock* operation, QWidget* parent, const QByteArray& fingerprint);
  // Signs the selection of mode (as SignDialog::sign) with the sender of the configured
  // cover-sheet certificate; true when the entry was stored.
  static bool sign(ALock* operation, QWidget* parent, ::RootItems& roots, int mode, bool confirm);
};

}  // namespace tenmark
