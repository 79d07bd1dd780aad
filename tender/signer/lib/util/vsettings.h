// The application's registry settings store (the user's language choice and its neighbours).
#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace tenmark {

// Keys live under Software\<organisation>\<application>\<key parts>. A text becomes parts by
// cutting it at its first '.' (an organisation given as a domain keeps its first label), reading
// '\' as '/' and splitting at '/' with empty parts dropped; the last part of a key names the value.
class VSettings {
 public:
  // scope 1: machine-wide, reading HKEY_LOCAL_MACHINE after the user's value and writing there first.
  VSettings(const QString& organisation, const QString& application, int scope);

  // The user's value, else (machine scope) the machine's; "" when missing. A value name
  // "Default" reads the key's unnamed value.
  QString readEntry(const QString& key) const;
  // Machine scope: the machine's key, falling back to the user's when that write fails.
  bool writeEntry(const QString& key, const QString& value) const;
  // The value names under the key ("Default" for the unnamed one).
  QStringList entryList(const QString& key) const;

  static std::vector<std::string> splitPath(const QString& text);

 private:
  bool m_machineScope;
  std::vector<std::string> m_basePath;
};

}  // namespace tenmark
