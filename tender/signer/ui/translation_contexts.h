// The shared translation contexts: classes that exist only so that their tr() translates in a
// context of its own. Code that is not a method of a Qt object translates through one of them.
#pragma once

#include <QObject>

// General texts: captions, entry titles, messages of the main window and the tree items.
class tmrk : public QObject {
  Q_OBJECT
};
// Hints for tree entries, encrypted packages and receipts.
class tmrk_help : public QObject {
  Q_OBJECT
};
// Texts of the bill-of-quantities items.
class tmrk_gaeb : public QObject {
  Q_OBJECT
};
// Texts of the SIA verification.
class tmrk_sia : public QObject {
  Q_OBJECT
};
// Notes of the bid integrity check.
class tmrk_integrity : public QObject {
  Q_OBJECT
};
// The procedure summary.
class tmrk_content : public QObject {
  Q_OBJECT
};
// Texts of the cover-sheet signature.
class tmrk_mantel : public QObject {
  Q_OBJECT
};
// The cover-sheet signature's results.
class tmrk_signature : public QObject {
  Q_OBJECT
};
