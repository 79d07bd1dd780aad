// The check of a downloaded setup: a CMS SignedData with the program inside.
#pragma once

#include <QByteArray>

// True when the data is a SignedData whose signers all verify over the included content, at
// least one signer exists, and every signer's key is the key of the certificate given (DER);
// the content is then in *program. False, *program untouched, for anything else.
bool verifySignedSetup(const QByteArray& signedData, const QByteArray& signingCertificate,
                       QByteArray* program);
