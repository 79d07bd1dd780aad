// Settings reads and writes through SaveKey.
#include "tender/signer/lib/util/vsettings.h"

#include "platform/os/registry.h"
#include "tender/signer/lib/util/save_key.h"

namespace tenmark {
namespace {

// Maps a settings key to a registry path and value name, then opens a SaveKey for just one access
// and lets it close again. Nothing is cached, so each call sees the registry as it is. Reading
// tries the user's hive first and writing, in machine scope, the machine's.
struct ValuePath {
  std::vector<std::string> key;
  std::string name;
};

// With the base Software, Org, App the key "group/sub/value" gives the path Software, Org, App,
// group, sub and the name "value". An empty key leaves the base path and an empty name, the
// unnamed value.
ValuePath valuePath(const std::vector<std::string>& base, const QString& key) {
  ValuePath out{base, {}};
  std::vector<std::string> parts = VSettings::splitPath(key);
  if (!parts.empty()) {
    out.name = parts.back();
    parts.pop_back();
  }
  out.key.insert(out.key.end(), parts.begin(), parts.end());
  return out;
}

bool readFrom(HKEY root, const ValuePath& path, const std::string& name, std::string& out) {
  SaveKey key;
  // The result can be ignored: a failure leaves no key open, and readValue then returns false.
  key.setPath(root, path.key, false);
  return key.readValue(name, out);
}

bool writeTo(HKEY root, const ValuePath& path, const std::string& value) {
  SaveKey key;
  key.setPath(root, path.key, true);
  return key.writeValue(path.name, value);
}

}  // namespace

VSettings::VSettings(const QString& organisation, const QString& application, int scope)
    : m_machineScope(scope == 1), m_basePath{"Software"} {
  for (const std::string& part : splitPath(organisation)) m_basePath.push_back(part);
  for (const std::string& part : splitPath(application)) m_basePath.push_back(part);
}

std::vector<std::string> VSettings::splitPath(const QString& text) {
  // The cut comes before the split, so "a.b/c" yields only "a"; the part after the slash is lost
  // with the rest.
  QString cut = text.section(QLatin1Char('.'), 0, 0);
  cut.replace(QLatin1Char('\\'), QLatin1Char('/'));
  std::vector<std::string> parts;
  for (const QString& part : cut.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    parts.push_back(part.toStdString());
  return parts;
}

QString VSettings::readEntry(const QString& key) const {
  const ValuePath path = valuePath(m_basePath, key);
  const std::string name = path.name == "Default" ? std::string() : path.name;
  std::string bytes;
  // An empty value of the user counts as found and hides the machine's; only a missing one leads
  // on to the second hive.
  if (!readFrom(HKEY_CURRENT_USER, path, name, bytes) &&
      !(m_machineScope && readFrom(HKEY_LOCAL_MACHINE, path, name, bytes)))
    return QString();
  // A REG_SZ value counts its terminator.
  const std::size_t end = bytes.find('\0');
  return QString::fromStdString(end == std::string::npos ? bytes : bytes.substr(0, end));
}

bool VSettings::writeEntry(const QString& key, const QString& value) const {
  const ValuePath path = valuePath(m_basePath, key);
  const std::string text = value.toStdString();
  // A successful machine write leaves the user's hive alone, so a user's value of the same name
  // still comes first when reading.
  if (m_machineScope && writeTo(HKEY_LOCAL_MACHINE, path, text)) return true;
  return writeTo(HKEY_CURRENT_USER, path, text);
}

QStringList VSettings::entryList(const QString& key) const {
  std::vector<std::string> parts = m_basePath;
  // All parts belong to the path here, since the key names a group and not a value.
  for (const std::string& part : splitPath(key)) parts.push_back(part);
  SaveKey holder;
  holder.setPath(m_machineScope ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, parts, false);
  QStringList names;
  for (const std::string& name : holder.valueNames()) names.append(QString::fromStdString(name));
  return names;
}

}  // namespace tenmark
