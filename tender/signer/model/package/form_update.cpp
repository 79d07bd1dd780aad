// The bid form filled from the bidding application's results and the rules' fixed values.
#include <QMap>
#include <QMutexLocker>
#include <QVariant>

#include <log4cxx/logger.h>

#include <string>

#include "tender/signer/model/package/form_action.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/lib/pdf/pdf_update.h"
#include "tender/signer/model/window_services.h"

namespace tenmark {

namespace {

log4cxx::LoggerPtr formLog() { return log4cxx::Logger::getLogger("package"); }

// PdfUpdate::result hands the finished PDF to this callback, and the context must be a QByteArray.
// It only appends, so whoever passes the buffer empties it first.
void appendBytes(void* context, const void* data, std::size_t length) {
  static_cast<QByteArray*>(context)->append(static_cast<const char*>(data), static_cast<qsizetype>(length));
}

pelmo::ByteString bytesOf(const QString& text) { return pelmo::ByteString(text.toUtf8().toStdString()); }

}  // namespace

QByteArray formNumberText(double value, bool grouping) {
  pelmo::ByteString text;
  text.formatAmount(value, grouping);
  return QByteArray(text.c_str(), static_cast<qsizetype>(text.size()));
}

bool TenMarkFile::updateForm(ALock* operation, QByteArray& output, const QByteArray& input, const char* name) {
  QMutexLocker lock(&packageMutex());
  LOG4CXX_DEBUG(formLog(), "updateForm(" << (name ? name : "") << ")");
  const FormDefinition& form = formDefinition();
  // TenMarkFile::close clears the form definition, so after it no non-empty name passes this test.
  if (QString::fromUtf8(name ? name : "") != form.destination) {
    LOG4CXX_INFO(formLog(), "updateForm() - name != " << form.destination.toStdString() << ", abort");
    return false;
  }
  if (input.isEmpty()) {
    LOG4CXX_INFO(formLog(), "updateForm() - no form data, abort");
    return false;
  }

  QMap<QString, QVariant> values;
  WindowServices* window = windowServices();
  for (auto gaeb = form.fields.constBegin(); gaeb != form.fields.constEnd(); ++gaeb) {
    // Without a window every item reads as empty, and the method then ends at the "no field
    // values" return.
    const QMap<QString, QString> itemValues = window ? window->itemValues(operation, gaeb.key()) : QMap<QString, QString>{};
    // An item without results is passed over before the fixed values are taken. A form none of
    // whose items has results is therefore left unfilled, even when the rules hold fixed values.
    if (itemValues.isEmpty()) continue;
    for (const QDomElement& control : controlElements()) {
      const QString field = control.attribute(QStringLiteral("fieldname"));
      if (!field.isEmpty()) values[field] = control.attribute(QStringLiteral("value"));
    }
    for (auto mapping = gaeb->constBegin(); mapping != gaeb->constEnd(); ++mapping) {
      const auto found = itemValues.constFind(mapping.value());
      if (found == itemValues.constEnd()) continue;
      // The whole text must convert, with a decimal point: "12.50" is a number, while "12,50" or
      // "10 days" is text and replaces what the field held.
      bool isNumber = false;
      const double number = found->toDouble(&isNumber);
      if (!isNumber) {
        values[mapping.key()] = *found;
        continue;
      }
      // Several GAEB names or items may feed one PDF field, and their numbers add up: 100.5 and
      // then 49.5 give 150. A fixed value that reads as a number is the starting amount, so "10"
      // plus 5 gives 15; other text counts as 0.
      QVariant& sum = values[mapping.key()];
      double before = 0;
      if (sum.isValid()) {
        bool converts = false;
        before = sum.typeId() == QMetaType::Double ? sum.toDouble() : sum.toString().toDouble(&converts);
        if (sum.typeId() != QMetaType::Double && !converts) before = 0;
      }
      sum = QVariant(before + number);
    }
  }
  if (values.isEmpty()) {
    LOG4CXX_INFO(formLog(), "updateForm() - no field values to update, return");
    return false;
  }

  PdfUpdate update(pelmo::ByteString(input.constData(), static_cast<std::size_t>(input.size())));
  for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
    const pelmo::ByteString field = bytesOf(value.key());
    // The variant's type decides the formatting. A fixed value "10" that no result was added to is
    // still a string and is written as it stands.
    if (value->typeId() == QMetaType::Double) {
      const double number = value->toDouble();
      // With grouping, 2500.5 is shown as "2.500,50", without it as "2500.50". The second value
      // passed to addField is "2500,50" in both cases.
      const QByteArray shown = form.numGrouping() ? formNumberText(number, true)
                                                  : QByteArray::number(number, 'f', 2);
      update.addField(field, pelmo::ByteString(shown.toStdString()),
                      pelmo::ByteString(formNumberText(number, false).toStdString()));
    } else if (update.fieldType(field).toStdString() == "Btn") {
      // A button field takes the name of one of its own states, so checkBoxState looks that up.
      // Only the exact text "true" asks for the checked state.
      const QString text = value->toString();
      update.addField(field, update.checkBoxState(field, text == QLatin1String("true")), bytesOf(text));
    } else {
      update.addField(field, bytesOf(value->toString()), bytesOf(value->toString()));
    }
  }
  if (update.update() > 0) {
    // The caller's buffer is untouched until the update has reported a change. It must be emptied
    // here because the result is appended piece by piece.
    output.clear();
    if (update.result(&output, &appendBytes)) return true;
  }
  LOG4CXX_WARN(formLog(), "updateForm() - PDF update failed or nothing to do");
  return false;
}

}  // namespace tenmark
