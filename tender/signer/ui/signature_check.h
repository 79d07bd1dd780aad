// One signature item's check, held between its halves: the message read and hashed on the
// caller's thread, the connector's question asked afterwards on any thread, the answer taken by
// the item (SignItemProxy::beginVerify, endVerify).
#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

#include "tender/signer/ui/sign_item_proxy.h"
#include "tender/signer/ui/smime_reader.h"

class MainWindow;

namespace tenmark {

class SignatureCheck final {
 public:
  SignatureCheck() = default;
  SignatureCheck(const SignatureCheck&) = delete;
  SignatureCheck& operator=(const SignatureCheck&) = delete;

  // The connector's answer for what was read; 0 for an item that holds no message (not a
  // signature entry, or its entry could not be read), which the item's end does not read. Uses
  // nothing but the check: it may run on another thread while the caller reads the next one.
  std::int32_t ask() const { return reader && read ? reader->ask() : 0; }

  QByteArray raw;
  std::unique_ptr<SMimeReader> reader;  // null: the item holds no message
  std::unique_ptr<SignatureCollector> collector;
  SignatureResult result;  // the message's text, filled while reading
  MainWindow* window = nullptr;  // whose package tree the end marks (the operation's window)
  bool read = false;
};

}  // namespace tenmark
