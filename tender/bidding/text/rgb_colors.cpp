// Colour names and rgb() expressions.
#include "tender/bidding/text/rgb_colors.h"

#include <QRegularExpression>

namespace tendrix {

namespace {

int clamped(long long value) { return value < 0 ? 0 : value > 255 ? 255 : static_cast<int>(value); }

// An unmatched percent group is captured as empty, so the number then counts as it stands.
int component(const QRegularExpressionMatch& match, int number, int percent) {
  bool ok = false;
  long long value = match.captured(number).toLongLong(&ok);
  if (!ok) value = 255;  // more digits than a number holds: as much as there is
  // The cut at 1000 comes before the multiplication, so a huge percentage cannot overflow it. 50%
  // gives 50 * 255 / 100 = 127, written as 7f.
  if (match.captured(percent).endsWith(u'%')) value = value > 1000 ? 255 : value * 255 / 100;
  return clamped(value);
}

}  // namespace

QString colorName(int red, int green, int blue) {
  return QString::asprintf("#%02x%02x%02x", clamped(red), clamped(green), clamped(blue));
}

QString convertRgbColors(const QString& text) {
  static const QRegularExpression expression(
      QStringLiteral(R"(rgb\(\s*(\d+)(\s*%)?\s*,\s*(\d+)(\s*%)?\s*,\s*(\d+)(\s*%)?\s*\))"));
  const QRegularExpressionMatch match = expression.match(text);
  if (!match.hasMatch()) return text;
  QString result = text;
  // Odd groups hold the digits and even groups the optional percent sign, hence the pairs of
  // numbers.
  result.replace(match.captured(0), colorName(component(match, 1, 2), component(match, 3, 4), component(match, 5, 6)));
  return result;
}

}  // namespace tendrix
