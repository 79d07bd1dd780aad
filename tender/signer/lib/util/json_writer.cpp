// JSON writing by the variant's type.
#include "tender/signer/lib/util/json_writer.h"

#include <cmath>

#include <QMap>
#include <QStringList>

#include "platform/os/number_text.h"

namespace tenmark {
namespace {

// Writes a QVariant tree as JSON by recursion: maps and lists call write for each value and join
// the texts, and scalars are written directly. A null QByteArray means failure and passes up
// through each level, so one value that cannot be written voids the whole result.
QByteArray quoted(const QString& text) { return JsonWriter::quote(text).toUtf8(); }

QByteArray fixedTwo(double value) {
  // JSON has no form for these.
  if (!std::isfinite(value)) return QByteArrayLiteral("null");
  return QByteArray::fromStdString(platform::FormatFixed(value, 2));
}

}  // namespace

QByteArray JsonWriter::write(const QVariant& value) const {
  switch (value.typeId()) {
    case QMetaType::UnknownType:
      return QByteArrayLiteral("null");
    case QMetaType::QVariantMap: {
      const QVariantMap map = value.toMap();
      QList<QByteArray> entries;
      for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QByteArray text = write(it.value());
        // Tests for null, the failure mark; a nested map without entries is the text "{}" and
        // passes.
        if (text.isNull()) return {};
        entries.append(quoted(it.key()) + ':' + text);
      }
      return '{' + joinCStrings(entries, ",") + '}';
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      QList<QByteArray> elements;
      // toList turns a QStringList into a list of string variants, so both list types share this
      // loop.
      for (const QVariant& element : value.toList()) {
        const QByteArray text = write(element);
        if (text.isNull()) return {};
        elements.append(text);
      }
      return '[' + joinCStrings(elements, ",") + ']';
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
      return quoted(value.toString());
    case QMetaType::Int:
      return QByteArray::number(value.toInt());
    case QMetaType::Bool:
      return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
      return fixedTwo(value.toDouble());
    // Kept apart from the signed path below because values above 9223372036854775807 do not fit a
    // qlonglong.
    case QMetaType::ULongLong:
      return QByteArray::number(value.toULongLong());
    default:
      break;
  }
  // canConvert looks at the type only; ok tells whether this value converted. Integer types
  // without a case of their own, such as qlonglong and unsigned int, are written here.
  if (value.canConvert<qlonglong>()) {
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (ok) return QByteArray::number(number);
  }
  if (value.canConvert<QString>()) return quoted(value.toString());
  return {};
}

QString JsonWriter::quote(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  out += QLatin1Char('"');
  // Walks UTF-16 units. Both halves of a surrogate pair are above 0x20 and are copied in order, so
  // the pair stays whole.
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\':
        out += QLatin1String("\\\\");
        break;
      case '"':
        out += QLatin1String("\\\"");
        break;
      case 8:
        out += QLatin1String("\\b");
        break;
      case 12:
        out += QLatin1String("\\f");
        break;
      case 10:
        out += QLatin1String("\\n");
        break;
      case 13:
        out += QLatin1String("\\r");
        break;
      case 9:
        out += QLatin1String("\\t");
        break;
      default:
        if (c.unicode() < 0x20)
          out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
          out += c;
    }
  }
  out += QLatin1Char('"');
  return out;
}

QByteArray joinCStrings(const QList<QByteArray>& list, const QByteArray& separator) {
  QByteArray out("");  // not null: an empty list joins to an empty text
  for (const QByteArray& element : list) {
    // Leading empty elements vanish: "" and "b" join to "b", while "a" and "" join to "a,". The
    // JSON texts from write have at least one character, so no comma is lost there.
    if (!out.isEmpty()) out += separator;
    out += element;
  }
  return out;
}

}  // namespace tenmark
