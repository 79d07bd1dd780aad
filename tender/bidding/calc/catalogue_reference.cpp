// Catalogue references of a description.
#include "tender/bidding/calc/catalogue_reference.h"

#include <string>

#include <QStringList>

#include "tender/bidding/calc/element_values.h"
#include "platform/gaeb/model/element.h"

namespace tendrix {

namespace {

// Turns the catalogue numbers below a Description into display text, on one line or as separate
// lines. Both forms get the standard-text number from standardTextNumber, which drops its
// characters into a blank line by the tables below; the separate lines also take in the STLB-Bau
// catalogues through catalogueLine. Nothing is stored between calls and the document stays
// unchanged.
constexpr int kLineLength = 31;
// Where character i of the number goes, and how many characters its group has left after it.
constexpr int kPlaces[17] = {7, 8, 10, 11, 12, 14, 15, 16, 18, 19, 21, 22, 24, 25, 27, 28, 30};
constexpr bool kEndsGroup[17] = {false, true, false, false, true, false, false, true, false,
                                 true,  false, true, false, true,  false, true,  true};

}  // namespace

QString standardTextNumber(std::string_view number) {
  std::string line = "Stl-Nr";
  line.resize(kLineLength, ' ');
  const std::size_t n = number.size() < 17 ? number.size() : 17;
  for (std::size_t i = 0; i < n; ++i) line[static_cast<std::size_t>(kPlaces[i])] = number[i];
  if (n > 0) line[13] = '/';
  // Cuts what follows the last character, for short numbers the '/' too: 1234 ends at place 11, so
  // 12 characters remain, "Stl-Nr 12 34". With 12345 the group is full and the line keeps its 31
  // characters.
  if (n > 0 && !kEndsGroup[n - 1]) line.resize(static_cast<std::size_t>(kPlaces[n - 1]) + 1);
  return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
}

QString catalogueLine(const GaebElement* catalogue) {
  if (!catalogue || !catalogue->Is("STLBBauCtlg")) return {};
  QStringList parts;
  // An absent value still adds an empty part and so its blank: CtlgName A and Group 012 alone give
  // "A   012 ".
  for (const char* name : {"CtlgName", "VersDate", "WCtg", "Group", "CostGrp"}) parts << textOf(catalogue, name);
  return parts.join(u' ');
}

QString catalogueReference(const GaebElement* d) {
  if (!d || !d->Is("Description")) return {};
  QString text;
  if (hasValue(d, "WICNo")) text = QStringLiteral("TLKNr ") + textOf(d, "WICNo");
  if (hasValue(d, "StLNo")) {
    if (!text.isEmpty()) text += u' ';
    text += standardTextNumber(rawTextOf(d, "StLNo"));
  }
  return text;
}

QString catalogueReferenceLines(const GaebElement* d, QString& standardTextLine) {
  // Cleared before the first return, so a reused string does not keep the line of an earlier
  // description.
  standardTextLine.clear();
  if (!d || !d->Is("Description")) return {};
  const QString newLine = QStringLiteral("\r\n");
  QString text;
  if (hasValue(d, "WICNo")) text += newLine + QStringLiteral("TLKNr ") + textOf(d, "WICNo");
  if (hasValue(d, "StLNo")) {
    standardTextLine = standardTextNumber(rawTextOf(d, "StLNo"));
    text += newLine + standardTextLine;
  }
  for (const GaebElement* stlb = d->FirstChild("STLBBau"); stlb; stlb = stlb->NextSibling())
    for (const GaebElement* c = stlb->FirstChild("STLBBauCtlg"); c; c = c->NextSibling())
      text += newLine + catalogueLine(c);
  return text;
}

}  // namespace tendrix
