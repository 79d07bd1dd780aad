// The item of a signature entry: an S/MIME message that signs package files by name. It
// verifies the message, checks that every covered file is in the tree under its signed name,
// shows the state as its icon, and writes the message with the files filled in (its data and
// the ".eml" export).
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include "tender/signer/ui/doku_item_proxy.h"

namespace tenmark {

struct SignatureResult {
  int state = 3;
  std::vector<DokuListViewItem*> covered;  // not owned
  std::vector<unsigned char> certificate;  // the signer's, DER; empty when unknown
  // One line per covered file that failed ("file not found : ...", "printedName fail : ...").
  QStringList diagnostics;
  // The message's text and the digest of its signed entity.
  QString messageText;
  QByteArray digest;
};

// The state of the last verification of any signature item.
int& lastSignatureState();

class SignatureCheck;

}  // namespace tenmark

class SignItemProxy : public FileItemProxy {
 public:
  explicit SignItemProxy(const tenmark::ContentEntry& entry);

  // The printed name (else the name) with ".eml".
  QString caption() const override;
  QPixmap icon() const override { return m_icon; }
  // The message with the covered files filled in; true when the entry itself was read.
  bool readData(ALock& operation, QByteArray& out) override;
  // Verifies and shows the state; 0 when the entry cannot be read.
  int checkSignature(ALock& operation, DokuListView* view, int mode) override;
  void fillInfo(ALock& operation, ItemInfo& info) override;
  void exportEntry(ALock& operation) override;
  void open(ALock&) override {}

  // The check itself: the reader's state, made invalid by any covered file that is not in the
  // tree under its printed name. mode 1 is silent.
  void verify(ALock& operation, tenmark::SignatureResult& result, int mode);
  // verify, then the icon and lastSignatureState follow the state; the state.
  int updateState(ALock& operation, int mode);
  // verify and updateState in halves, for a run over many items: beginVerify reads and hashes
  // the message; the check's ask gives the connector's answer (on any thread); the ends take
  // it, exactly as verify and updateState would have.
  std::unique_ptr<tenmark::SignatureCheck> beginVerify(ALock& operation, int mode);
  void endVerify(tenmark::SignatureCheck& check, std::int32_t code, tenmark::SignatureResult& result);
  int endUpdateState(tenmark::SignatureCheck& check, std::int32_t code);
  // Writes readData's bytes to the file; false when nothing usable was written.
  bool exportEml(ALock& operation, const QString& path);
  // The package paths the message names as signed files, read from the message alone (no file
  // is read, nothing is verified); empty when the entry holds no message.
  QStringList coveredPaths(ALock& operation);

 protected:
  void setStateIcon(int state);

 private:
  QPixmap m_icon;
};

// The cover-sheet signature (type 200): its panel names the digest of the signed content, and
// opening it shows the cover sheet filled with that digest.
class CoverSignItemProxy : public SignItemProxy {
 public:
  using SignItemProxy::SignItemProxy;
  void fillInfo(ALock& operation, ItemInfo& info) override;
  void open(ALock& operation) override;
};
