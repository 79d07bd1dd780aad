/*
 * Works on names purely as text, without touching the file system. One helper finds the last dot
 * behind the last separator; the sibling rule and both phase tests build on it, so they agree on
 * what counts as an extension.
 */
#include "tender/bidding/files/file_names.h"

namespace tendrix {
namespace {

// The position of the last extension's dot, -1 when the file name has none.
qsizetype extensionDot(const QString& path) {
  // Both separators count, so a dot in a folder name is no extension: in "/a.b/LV" the dot is at 2
  // and the slash at 4, which gives -1.
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  return dot > slash ? dot : -1;
}

bool hasPhaseExtension(const QString& path, QLatin1StringView phase) {
  const qsizetype dot = extensionDot(path);
  // Ensures the letter and two digits exist before they are read.
  if (dot < 0 || path.size() < dot + 4) return false;
  const QChar letter = path.at(dot + 1).toLower();
  if (letter != QLatin1Char('d') && letter != QLatin1Char('p') && letter != QLatin1Char('x')) return false;
  return path.mid(dot + 2, 2) == phase;
}

}  // namespace

QString siblingFileName(const QString& path, const QString& phase) {
  if (path.isEmpty()) return {};
  const qsizetype dot = extensionDot(path);
  QChar letter = QLatin1Char('d');
  if (dot >= 0 && dot + 1 < path.size()) {
    const QChar first = path.at(dot + 1).toLower();
    if (first == QLatin1Char('x')) letter = QLatin1Char('X');
    else if (first == QLatin1Char('p')) letter = QLatin1Char('P');
    else if (first == QLatin1Char('d')) letter = QLatin1Char('D');
  }
  return (dot >= 0 ? path.left(dot) : path) + QLatin1Char('.') + letter + phase;
}

bool isTenderFileName(const QString& path) { return hasPhaseExtension(path, QLatin1StringView("83")); }
bool isBidFileName(const QString& path) { return hasPhaseExtension(path, QLatin1StringView("84")); }

}  // namespace tendrix
