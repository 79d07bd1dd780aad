// Shared by the bid tests: forms written by make_field_form.py, a package of forms opened in the
// main window, and a receiver that keeps the integrity check's messages.
#pragma once

#include <QObject>

#include <string>
#include <utility>
#include <vector>

#include "tender/signer/bid/integrity_events.h"
#include "tender/signer/ui/tests/views_test_support.h"

namespace bid_test {

// The bytes of a form with the fields (NAME=TEXT or NAME=/STATE).
inline std::string MakeForm(const qem::testing::TempFolder& folder, const std::vector<std::string>& fields) {
  static int serial = 0;
  const std::string path = folder.File("form" + std::to_string(++serial) + ".pdf");
  std::vector<std::string> args{"python3", MAKE_FIELD_FORM_SCRIPT, path};
  args.insert(args.end(), fields.begin(), fields.end());
  const auto result = qem::testing::RunCommand(args);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return "@" + path;
}

// A contract tree below "heftung2" holding the entries (name, dattyp, folder) in order.
inline std::string ContractTable(const std::string& files, const std::string& extra = "") {
  return views_test::KeyTable(extra +
                              "<structure><file><name>heftung1</name><file><name>note.txt</name></file></file>"
                              "<file><name>heftung2</name>" +
                              files + "</file></structure>");
}

inline std::string FileElement(const std::string& name, int dattyp) {
  return "<file><name>" + name + "</name><dattyp>" + std::to_string(dattyp) + "</dattyp></file>";
}

struct Message {
  int severity;
  std::string text;
  bool operator==(const Message&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Message& m) {
  return out << "{" << m.severity << ", \"" << m.text << "\"}";
}

class MessageReceiver : public QObject {
 public:
  std::vector<Message> messages;
  std::vector<DokuListViewItem*> unopened;

 protected:
  void customEvent(QEvent* event) override {
    if (event->type() == tenmark::kIntegrityMessageEventType) {
      auto* message = static_cast<tenmark::IntegrityMessageEvent*>(event);
      messages.push_back({message->severity, message->text.toStdString()});
    } else if (event->type() == tenmark::kUnopenedDocumentEventType) {
      unopened.push_back(static_cast<tenmark::UnopenedDocumentEvent*>(event)->item);
    }
  }
};

}  // namespace bid_test
