// The bid's integrity check: entries the key table lists but the archive lacks, the price in the
// PDF forms against the bill-of-quantities calculation, the form-field rules (the built-in
// tables and the package's own), and the bills of quantities and question catalogues. Findings
// go to a receiver as events; every examined form and bill gets its integrity state.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

#include "tender/signer/bid/built_in_rules.h"
#include "tender/signer/bid/integrity_events.h"
#include "tender/signer/model/operation_record.h"

class DokuListViewItem;
class QTreeWidgetItem;

namespace tenmark {

// What the bid result of a bill of quantities says, as far as the check reads it.
struct GaebResultInfo {
  bool present = false;  // false: no bid result yet
  int openItems = 0;
  QString vatText;
  QString currency;
};

class IntegrityCheckStruct {
 public:
  // Thrown at a cancel point once cancelled is set; run catches it.
  class CancelException {};

  // The bid result of a bill of quantities; the bid workflow registers the real one.
  // Without one every bill counts as having no result yet.
  using GaebResultQuery = std::function<GaebResultInfo(ALock*, DokuItemProxy&)>;
  static GaebResultQuery& gaebResultQuery();
  // True when filling the form from the package's form data changes a field (the price differs
  // from the calculation). formDiffersFromPackage, the package's own form update on a scratch
  // copy, is the one in force unless another is set; null: no form differs.
  using FormPriceCheck = std::function<bool(ALock*, const QByteArray& pdf, const QString& path)>;
  static FormPriceCheck& formPriceCheck();
  static bool formDiffersFromPackage(ALock* context, const QByteArray& pdf, const QString& path);

  // Events go to receiver; null drops them (the states are still written).
  IntegrityCheckStruct(ALock* context, QObject* receiver) : context(context), receiver(receiver) {}

  // True when no error was counted, and when the run was cancelled.
  bool run();
  // One UnopenedDocumentEvent per document below item that was never opened.
  void listUnopenedDocuments(QTreeWidgetItem* item);
  void post(const QString& text, int severity);

  ALock* const context;
  QObject* const receiver;
  // Set by another thread to stop the run at the next cancel point.
  std::atomic<bool> cancelled{false};
  // A second flag that stops the run as well (the wizard worker's own), when set.
  const std::atomic<bool>* cancelledBy = nullptr;

 private:
  void cancelPoint() const;
  int checkForms(FieldMap& map);
  int checkGaebAndQa(QTreeWidgetItem* item, int depth);
  int checkGaebDocument(DokuItemProxy& proxy);
  int applyFormRules(FieldMap& map);
  int applyPackageRules(FieldMap& map);
};

}  // namespace tenmark
