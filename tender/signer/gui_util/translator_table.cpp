// The language table: translations per module from the language folder, the language menu and
// the stored choice.
#include "tender/signer/gui_util/translator_table.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QTranslator>

#include "platform/ui/qt/qt_translations.h"
#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/file_util.h"
#include "tender/signer/gui_util/busy_indicator.h"
#include "tender/signer/gui_util/language_action.h"
#include "tender/signer/lib/util/byte_string_text.h"
#include "tender/signer/lib/util/vsettings.h"

using gui_util::kMakerDomain;
using gui_util::LanguageAction;

// The translator reads the bytes in place, so they live as long as it does; destroying the
// translator takes it out of the application.
struct TranslatorTable::LoadedTranslation {
  QByteArray bytes;
  QTranslator translator;
  bool loaded = false;
};

namespace {

constexpr int kWaitCursor = Qt::WaitCursor;
constexpr int kMachineScope = 1;
constexpr int kUserScope = 0;

QString programFolder() {
  pelmo::ByteString folder;
  if (pelmo::FileUtil::getModuleDir(folder)) return tenmark::toQString(folder);
  return QCoreApplication::applicationDirPath();
}

}  // namespace

TranslatorTable::TranslatorTable(const char* applicationName)
    : m_languageFolder(programFolder() + "/language"),
      m_applicationName(QString::fromUtf8(applicationName)) {}

TranslatorTable::~TranslatorTable() = default;

QString TranslatorTable::languageMajor(const QString& code) {
  const qsizetype cut = code.indexOf('_');
  return cut < 0 ? code : code.left(cut);
}

QString TranslatorTable::languageMinor(const QString& code) {
  const qsizetype cut = code.indexOf('_');
  return cut < 0 ? QString() : code.mid(cut + 1);
}

bool TranslatorTable::loadTranslationFile(const QString& path) {
  pelmo::ByteString bytes;
  if (!pelmo::FileUtil::readFile(bytes, QFile::encodeName(path).constData())) return false;
  auto record = std::make_shared<LoadedTranslation>();
  record->bytes = QByteArray(bytes.c_str(), static_cast<qsizetype>(bytes.size()));
  record->bytes.append('\0');
  record->loaded =
      record->translator.load(reinterpret_cast<const uchar*>(record->bytes.constData()),
                              static_cast<int>(record->bytes.size()));
  // A file that is no translation is installed all the same; it translates nothing.
  m_loaded.push_back(record);
  QCoreApplication::installTranslator(&record->translator);
  return record->loaded;
}

bool TranslatorTable::loadModule(const QString& module, const QString& code) {
  const QDir folder(m_languageFolder);
  const QString full = folder.filePath(module + "_" + code + ".qm");
  if (QFileInfo::exists(full)) return loadTranslationFile(full);
  const QString shorter = folder.filePath(module + "_" + languageMajor(code) + ".qm");
  if (QFileInfo::exists(shorter)) return loadTranslationFile(shorter);
  return false;
}

bool TranslatorTable::hasLanguage(const QString& code) const {
  if (code.isEmpty()) return true;
  const QDir folder(m_languageFolder);
  for (const QString& module : m_modules)
    if (!QFileInfo::exists(folder.filePath(module + "_" + code + ".qm")) &&
        !QFileInfo::exists(folder.filePath(module + "_" + languageMajor(code) + ".qm")))
      return false;
  return true;
}

void TranslatorTable::setLanguage(const QString& requested) {
  if (m_modules.isEmpty()) {
    QMessageBox::warning(nullptr, "TranslatorTable::setLanguage", "no modules set",
                         QMessageBox::Ok);
    return;
  }
  m_loaded.clear();
  // Qt's catalogue of the system's language, which the message pump installs at the start, gives
  // way: Qt's texts come from the module "qt" of the language chosen, or stay English.
  static_cast<void>(platform::ui::LoadQtTranslations(std::string()));
  QString code = requested;
  // "Default" is the language of the system's locale when every module speaks it, else the
  // program's own texts.
  QString shown = code.isEmpty() ? systemLanguage() : code;
  if (!shown.isEmpty()) {
    int loaded = 0;
    // Installed last is asked first: the first module's texts win.
    for (qsizetype i = m_modules.size() - 1; i >= 0; --i)
      if (loadModule(m_modules[i], shown)) ++loaded;
    if (loaded == 0) {
      code.clear();
      shown.clear();
    }
  }
  QLocale::setDefault(shown.isEmpty() ? QLocale::c() : QLocale(shown));
  // The default entry's name is a text of the language just loaded.
  retranslateLanguageActions();
  if (code != m_current) {
    m_current = code;
    const tenmark::VSettings settings(kMakerDomain, m_applicationName, kUserScope);
    settings.writeEntry("language", languageMajor(code));
    settings.writeEntry("language_minor", languageMinor(code));
  }
}

QString TranslatorTable::systemLanguage() const {
  const QString name = QLocale::system().name();  // "de_DE"; "C" for the C locale
  if (name.isEmpty() || name == QLatin1String("C") || !hasLanguage(name)) return QString();
  return name;
}

QString TranslatorTable::readLanguageSetting() const {
  const tenmark::VSettings settings(kMakerDomain, m_applicationName, kMachineScope);
  const QString language = settings.readEntry("language");
  const QString minor = settings.readEntry("language_minor");
  return minor.isEmpty() ? language : language + "_" + minor;
}

void TranslatorTable::addEntry(QMenu* menu, const QString& code) {
  auto* entry = new LanguageAction(code, m_group);
  entry->setText("menuText");
  entry->setIconText("text");
  entry->setCheckable(true);
  entry->setChecked(false);
  menu->addAction(entry);
  m_entries.push_back(entry);
}

void TranslatorTable::initLanguage(QMenu* menu) {
  if (m_modules.isEmpty() || !menu) return;
  m_group = new QActionGroup(this);
  m_group->setExclusive(true);
  connect(m_group, &QActionGroup::triggered, this, &TranslatorTable::slotAction);
  const QString prefix = m_modules.first() + "_";
  const QFileInfoList files =
      QDir(m_languageFolder)
          .entryInfoList({prefix + "*.qm"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& file : files) {
    const QString name = file.fileName();
    addEntry(menu, name.mid(prefix.size(), name.size() - prefix.size() - 3));
  }
  menu->addSeparator();
  addEntry(menu, QString());
  retranslateLanguageActions();

  m_current = readLanguageSetting();
  if (!hasLanguage(m_current)) m_current = QString();
  setLanguage(m_current);
}

void TranslatorTable::retranslateLanguageActions() {
  for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
    const QString& code = (*entry)->code();
    QString name;
    if (code.isEmpty()) {
      name = tr("Default");
    } else {
      // The language's own name, written in that language, from its guiutil catalogue.
      QTranslator names;
      if (names.load("guiutil_" + code + ".qm", m_languageFolder))
        name = names.translate("Translator", "my_language");
    }
    if (name.isEmpty()) name = code;
    setActionTexts(*entry, name, QKeySequence(), QString());
  }
}

void TranslatorTable::updateLanguageActions() {
  for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
    (*entry)->setChecked((*entry)->code() == m_current);
    (*entry)->setEnabled(hasLanguage((*entry)->code()));
  }
}

void TranslatorTable::slotAction(QAction* action) {
  for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
    if (*entry != action) continue;
    // One indication of its own: ending it leaves the status bar empty.
    gui_util::BusyIndicator busy;
    busy.begin(tr("Loading translation"), kWaitCursor);
    setLanguage((*entry)->code());
    return;
  }
}

QAction* TranslatorTable::createAction(QObject* receiver, const char* slot, QMenu* menu,
                                       const QIcon& icon) {
  auto* action = new QAction(icon, "menuText", receiver);
  action->setIconText("text");
  action->setCheckable(false);
  if (slot) connect(action, SIGNAL(triggered()), receiver, slot);
  if (menu) menu->addAction(action);
  return action;
}

void TranslatorTable::setActionTexts(QAction* action, const QString& text,
                                     const QKeySequence& shortcut, const QString& toolTip) {
  if (!action) return;
  action->setIconText(QString(text).remove('&'));
  action->setText(text);
  action->setShortcut(shortcut);
  if (!toolTip.isEmpty()) action->setToolTip(toolTip);
}
