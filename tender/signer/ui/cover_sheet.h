// The cover-sheet PDF of the package: filled with a signature's digest and the bid time into the
// working folder, and shown to the bidder.
#pragma once

#include <QByteArray>
#include <QString>

#include "tender/signer/model/operation_record.h"

class QWidget;

namespace tenmark {

// Two lower-case hexadecimal digits per byte.
QString hexText(const QByteArray& bytes);

// Fills the package's cover-sheet PDF (HASH_VALUE: hexText of the fingerprint, BID_TIME: the
// local time; the first value of a name counts) into the working folder as "Mantelbogen.pdf";
// its path, empty when the package names none or nothing could be filled.
QString writeCoverSheet(ALock* operation, const QByteArray& fingerprint);
// writeCoverSheet, then opens the file: through the desktop unless the setting "pdf_shellExec"
// is false, else with the program of "pdf_app" (a missing program is told at once).
void showCoverSheet(ALock* operation, QWidget* parent, const QByteArray& fingerprint);

}  // namespace tenmark
