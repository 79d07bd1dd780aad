// The registry settings format: marker files name the key; the keys and values live in the hive.
#include "platform/ui/qt/registry_settings.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>

#include "platform/os/owned_names.h"
#include "platform/os/registry.h"

namespace platform::ui {

namespace {

// Backs QSettings with registry keys through a custom format whose files are only markers: a
// marker's path below a per-process temporary folder tells which hive and key it stands for.
// OpenRegistrySettings registers the format once, makes the markers and then constructs the
// QSettings. Qt hands the marker to ReadSettings, which flattens the key into a map with
// slash-separated names, or to WriteSettings, which clears the key and writes the map back. Both
// find the key through KeyOfMarker, so its parsing must match the folder layout used when opening.
constexpr const char* kExtension = "qreg";
constexpr const char* kUserFolder = "HKCU";
constexpr const char* kMachineFolder = "HKLM";
constexpr const char* kMarker = "registry settings\n";
constexpr const char* kMarkerFolderPrefix = "quillbox-settings-";

// The process's marker folder, removed at exit; named after the process, so the first one made
// removes the folders of processes that ended without removing theirs (killed).
const QString& MarkerRoot() {
  // The lambda runs before the folder is made, so leftovers go first; the static keeps one folder
  // for the whole process.
  static QTemporaryDir folder([] {
    const std::string temporary = QDir::tempPath().toStdString();
    static_cast<void>(platform::RemoveLeftoversOfEndedOwners(temporary, kMarkerFolderPrefix));
    return QString::fromStdString(temporary + "/" + platform::OwnedNamePrefix(kMarkerFolderPrefix) + "XXXXXX");
  }());
  static const QString root = folder.path();
  return root;
}

// The marker file's path back to its hive and key: <root>/HKCU/<org>/<app>.qreg gives
// HKEY_CURRENT_USER and "Software\<org>\<app>".
// An organisation's own marker (no application) stands for the values directly under its key:
// its subkeys are the applications' keys.
bool KeyOfMarker(const QIODevice& device, HKEY& root, std::string& key, bool& valuesOnly) {
  const auto* file = qobject_cast<const QFileDevice*>(&device);  // QFile reading, QSaveFile writing
  if (!file) return false;
  // QSaveFile::fileName gives the final name, not its temporary file's, so writing finds the same
  // key as reading.
  QString relative = QDir(MarkerRoot()).relativeFilePath(file->fileName());
  if (relative.endsWith(QString(".") + kExtension))
    relative.chop(static_cast<int>(std::strlen(kExtension)) + 1);
  const QStringList parts = relative.split('/', Qt::SkipEmptyParts);
  if (parts.size() < 2) return false;
  // A file outside the marker root has a relative path starting with "..", which matches neither
  // folder and is refused.
  if (parts[0] == kUserFolder)
    root = HKEY_CURRENT_USER;
  else if (parts[0] == kMachineFolder)
    root = HKEY_LOCAL_MACHINE;
  else
    return false;
  // "HKCU/Acme" has two parts and means the direct values of Software\Acme; "HKCU/Acme/App" has
  // three and takes in the subkeys.
  valuesOnly = parts.size() == 2;
  key = "Software";
  for (qsizetype i = 1; i < parts.size(); ++i) key += "\\" + parts[i].toStdString();
  return true;
}

// Owns one open registry key and closes it on destruction; copying is deleted because two owners
// would close the same handle. With create a missing key is made and opened for writing, without
// it the key is opened for reading only. Callers must check get(), which is null after a failure.
class Key {
 public:
  Key(HKEY root, const std::string& path, bool create) {
    const LONG status =
        create ? RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &m_key, nullptr)
               : RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &m_key);
    if (status != ERROR_SUCCESS) m_key = nullptr;
  }
  ~Key() {
    if (m_key) RegCloseKey(m_key);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// Calls itself for each subkey with a longer prefix: value Width in subkey View is entered as
// "View/Width".
void ReadKey(HKEY root, const std::string& path, const QString& prefix, bool valuesOnly,
             QSettings::SettingsMap& map) {
  const Key key(root, path, false);
  // A missing key adds nothing and is no error, so settings never stored read as empty.
  if (!key.get()) return;
  for (DWORD index = 0;; ++index) {
    char name[512];
    DWORD nameLength = sizeof name;
    DWORD type = 0;
    DWORD size = 0;
    // The first call passes no data buffer and learns only the size; the second fetches the data.
    if (RegEnumValueA(key.get(), index, name, &nameLength, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
      break;
    // The extra zero byte ends text that was stored without a terminator, and gives an empty value
    // a valid buffer.
    std::vector<BYTE> data(size + 1, 0);
    // The length is both input and output: the first call left the name's length in it, so the
    // full capacity is set again.
    nameLength = sizeof name;
    if (RegEnumValueA(key.get(), index, name, &nameLength, nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS)
      continue;
    const QString valueName = prefix + QString::fromUtf8(name, nameLength);
    if (type == REG_DWORD && size == 4) {
      // Read as signed, so -1 stored as 0xFFFFFFFF comes back as -1; a bool comes back as 1 or 0.
      std::int32_t number = 0;
      std::memcpy(&number, data.data(), 4);
      map.insert(valueName, number);
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
      map.insert(valueName, QString::fromUtf8(reinterpret_cast<const char*>(data.data())));
    } else {
      map.insert(valueName, QByteArray(reinterpret_cast<const char*>(data.data()), size));
    }
  }
  if (valuesOnly) return;
  std::vector<std::string> subkeys;
  for (DWORD index = 0;; ++index) {
    char name[512];
    DWORD nameLength = sizeof name;
    if (RegEnumKeyExA(key.get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    subkeys.emplace_back(name, nameLength);
  }
  for (const std::string& subkey : subkeys)
    ReadKey(root, path + "\\" + subkey, prefix + QString::fromStdString(subkey) + "/", false, map);
}

bool ReadSettings(QIODevice& device, QSettings::SettingsMap& map) {
  HKEY root = nullptr;
  std::string path;
  bool valuesOnly = false;
  if (!KeyOfMarker(device, root, path, valuesOnly)) return false;
  ReadKey(root, path, QString(), valuesOnly, map);
  return true;
}

// Splits the name at its last slash: "View/Main/Width" becomes value Width in subkey View\Main,
// the reverse of ReadKey. A name without a slash stays in the base key.
bool WriteValue(HKEY root, const std::string& base, const QString& name, const QVariant& value) {
  std::string path = base;
  QString valueName = name;
  const qsizetype cut = name.lastIndexOf('/');
  if (cut >= 0) {
    for (const QString& part : name.left(cut).split('/', Qt::SkipEmptyParts))
      path += "\\" + part.toStdString();
    valueName = name.mid(cut + 1);
  }
  const Key key(root, path, true);
  if (!key.get()) return false;
  const std::string valueText = valueName.toStdString();
  // Types without a branch of their own are stored as text, so a double 1.5 reads back as the
  // string "1.5".
  const int type = value.typeId();
  if (type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::Bool) {
    const DWORD number = value.toUInt();
    return RegSetValueExA(key.get(), valueText.c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&number), 4) == ERROR_SUCCESS;
  }
  if (type == QMetaType::QByteArray) {
    const QByteArray bytes = value.toByteArray();
    return RegSetValueExA(key.get(), valueText.c_str(), 0, REG_BINARY,
                          reinterpret_cast<const BYTE*>(bytes.constData()),
                          static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
  }
  const QByteArray text = value.toString().toUtf8();
  // The size counts the terminating zero, which QByteArray keeps behind its data: "abc" is stored
  // as 4 bytes.
  return RegSetValueExA(key.get(), valueText.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.constData()),
                        static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

// Removes the key's values (and with them its subkeys unless valuesOnly).
bool ClearKey(HKEY root, const std::string& path, bool valuesOnly) {
  if (!valuesOnly) {
    const LONG removed = RegDeleteTreeA(root, path.c_str());
    // Nothing to delete counts as success, otherwise the first write of a new key would fail.
    return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
  }
  const Key key(root, path, true);
  if (!key.get()) return false;
  // Names are collected before anything is deleted: removing index 0 during the walk would move
  // the next value into its place, and index 1 would skip it.
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[512];
    DWORD nameLength = sizeof name;
    if (RegEnumValueA(key.get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.emplace_back(name, nameLength);
  }
  for (const std::string& name : names) RegDeleteValueA(key.get(), name.c_str());
  return true;
}

// The map is the whole content the marker stands for: the key's content is replaced by it.
bool WriteSettings(QIODevice& device, const QSettings::SettingsMap& map) {
  HKEY root = nullptr;
  std::string path;
  bool valuesOnly = false;
  if (!KeyOfMarker(device, root, path, valuesOnly)) return false;
  if (!ClearKey(root, path, valuesOnly)) return false;
  bool written = true;
  {
    // Makes the key again after the tree was deleted, so that an empty map still leaves an
    // existing key.
    const Key key(root, path, true);
    written = key.get() != nullptr;
  }
  // WriteValue stands left of the &&, so the remaining values are still written after one fails,
  // and the failure stays in the result.
  for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
    written = WriteValue(root, path, entry.key(), entry.value()) && written;
  // The marker keeps its text, so Qt reads the key again at the next sync.
  return device.write(kMarker) > 0 && written;
}

void EnsureMarker(const QString& path) {
  if (QFile::exists(path)) return;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(kMarker);
}

}  // namespace

QSettings::Format RegistrySettingsFormat() {
  // Registered once per process, since each registerFormat call takes up another of Qt's few
  // custom format slots.
  static const QSettings::Format format = [] {
    const QSettings::Format registered =
        QSettings::registerFormat(kExtension, ReadSettings, WriteSettings, Qt::CaseInsensitive);
    QSettings::setPath(registered, QSettings::UserScope, MarkerRoot() + "/" + kUserFolder);
    QSettings::setPath(registered, QSettings::SystemScope, MarkerRoot() + "/" + kMachineFolder);
    return registered;
  }();
  return format;
}

std::unique_ptr<QSettings> OpenRegistrySettings(QSettings::Scope scope, const QString& organisation,
                                                const QString& application) {
  const QSettings::Format format = RegistrySettingsFormat();
  // Checking for a marker and writing it are separate steps; without the lock a second thread
  // could find the file while it is still empty.
  static QMutex mutex;
  {
    const QMutexLocker lock(&mutex);
    // Qt reads only marker files that exist and are not empty.
    const QString suffix = QString(".") + kExtension;
    // User scope also falls back to machine settings, so with an application name up to four
    // markers are made: application and organisation in both folders.
    for (const char* folder : {kUserFolder, kMachineFolder}) {
      // Compares pointers, not text, which works because the list holds this same constant.
      if (scope == QSettings::SystemScope && folder == kUserFolder) continue;
      const QString base = MarkerRoot() + "/" + folder + "/" + organisation;
      if (!application.isEmpty()) EnsureMarker(base + "/" + application + suffix);
      EnsureMarker(base + suffix);
    }
  }
  // Comes after the markers because the constructor already reads the settings.
  return std::make_unique<QSettings>(format, scope, organisation, application);
}

}  // namespace platform::ui
