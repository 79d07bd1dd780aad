// Texts are translated in the context of the class's own name, without the namespace.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstring>

namespace qacatalog {

inline QString qaTr(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

// "qacatalog::SingleChoiceDlg" -> "SingleChoiceDlg".
inline const char* bareClassName(const char* className) {
  const char* colon = std::strrchr(className, ':');
  return colon ? colon + 1 : className;
}

}  // namespace qacatalog
