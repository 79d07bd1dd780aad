// Qt Linguist catalogues in tests: a .ts file's messages, the texts Qt's lupdate finds in
// sources, and the placeholders and mnemonics a translation has to keep.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTranslator>
#include <QXmlStreamReader>

#include "testing/command.h"
#include "testing/files.h"

namespace qem::testing {

struct CatalogueMessage {
  QString context, source, comment, translation;
  bool finished = false;
};

using CatalogueKey = std::tuple<QString, QString, QString>;  // context, source, comment

// The text of the element the reader stands on; lupdate writes a control character such as a
// carriage return as <byte value="xd"/> inside it.
inline QString ReadCatalogueText(QXmlStreamReader& xml) {
  QString text;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isCharacters()) {
      text += xml.text();
    } else if (xml.isStartElement() && xml.name() == QLatin1String("byte")) {
      QString value = xml.attributes().value(QLatin1String("value")).toString();
      if (value.startsWith(QLatin1Char('x'))) value = QStringLiteral("0") + value;
      bool ok = false;
      const uint code = value.toUInt(&ok, 0);
      if (ok) text += QChar(code);
    } else if (xml.isEndElement() && xml.name() != QLatin1String("byte")) {
      break;
    }
  }
  return text;
}

// The messages of a .ts file; false when it cannot be read as one.
inline bool ReadCatalogue(const std::filesystem::path& path, std::vector<CatalogueMessage>& out,
                          std::string& error) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) {
    error = path.string() + ": cannot be read";
    return false;
  }
  QXmlStreamReader xml(&file);
  QString context;
  CatalogueMessage message;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const auto name = xml.name();
    if (name == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (name == QLatin1String("message")) {
      message = CatalogueMessage{context, {}, {}, {}, false};
    } else if (name == QLatin1String("source")) {
      message.source = ReadCatalogueText(xml);
    } else if (name == QLatin1String("comment")) {
      message.comment = xml.readElementText();
    } else if (name == QLatin1String("translation")) {
      const QString type = xml.attributes().value(QLatin1String("type")).toString();
      message.translation = ReadCatalogueText(xml);
      message.finished = type.isEmpty() && !message.translation.isEmpty();
      out.push_back(message);
    }
  }
  if (xml.hasError()) {
    error = path.string() + ": " + xml.errorString().toStdString();
    return false;
  }
  return true;
}

// The texts lupdate (at lupdate, with extra options) finds in the .cpp and .h files of the
// folders under root, tests left out, into a fresh catalogue. recursive false: the folders' own
// files only.
inline bool ExtractCatalogueTexts(const std::string& lupdate, const std::filesystem::path& root,
                                  const std::vector<std::string>& folders,
                                  const std::vector<std::string>& options, bool recursive,
                                  std::vector<CatalogueMessage>& out, std::string& error) {
  namespace fs = std::filesystem;
  const TempFolder scratch("extracted");
  const fs::path list = scratch.path() / "sources.lst";
  {
    std::ofstream names(list);
    const auto take = [&](const fs::directory_entry& entry) {
      const std::string path = entry.path().string();
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) return;
      if (path.find("/tests/") != std::string::npos) return;
      names << path << "\n";
    };
    for (const std::string& folder : folders) {
      if (recursive)
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) take(entry);
      else
        for (const auto& entry : fs::directory_iterator(root / folder)) take(entry);
    }
  }
  const fs::path extracted = scratch.path() / "extracted_de.ts";
  std::vector<std::string> command{lupdate,        "-silent",    "-I",  root.string(),
                                   "-no-obsolete", "-locations", "none"};
  command.insert(command.end(), options.begin(), options.end());
  command.insert(command.end(), {"@" + list.string(), "-ts", extracted.string()});
  const auto run = RunCommand(command);
  if (run.exitCode != 0) {
    error = "lupdate: " + run.output;
    return false;
  }
  return ReadCatalogue(extracted, out, error);
}

// "%1", "%L2", ... in order of their numbers, each as often as it occurs.
inline std::vector<QString> CataloguePlaceholders(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("%L?[0-9]{1,2}"));
  std::vector<QString> found;
  for (auto it = pattern.globalMatch(text); it.hasNext();) found.push_back(it.next().captured());
  std::sort(found.begin(), found.end());
  return found;
}

// The mnemonic markers: "&" before a letter or digit that starts no HTML entity ("&nbsp;").
inline int CatalogueMnemonics(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("&(?![a-z]+;)[\\p{L}\\p{N}]"));
  int count = 0;
  for (auto it = pattern.globalMatch(text); it.hasNext(); it.next()) ++count;
  return count;
}

// What a translation gets wrong against its source: "" when nothing.
inline std::string CatalogueFault(const CatalogueMessage& m) {
  if (CataloguePlaceholders(m.source) != CataloguePlaceholders(m.translation))
    return "placeholders differ";
  if ((CatalogueMnemonics(m.source) > 0) != (CatalogueMnemonics(m.translation) > 0) ||
      CatalogueMnemonics(m.translation) > 1)
    return "mnemonic differs";
  return {};
}

inline std::string ShowCatalogueMessage(const CatalogueMessage& m) {
  return (m.context + " | \"" + m.source + "\"" +
          (m.comment.isEmpty() ? "" : " (" + m.comment + ")"))
      .toStdString();
}

// A compiled catalogue (.qm) installed into the running application for the object's lifetime,
// as a program installs the one of the language chosen; an application object must exist.
class InstalledCatalogue final {
 public:
  explicit InstalledCatalogue(const std::string& file)
      : m_installed(m_translator.load(QString::fromStdString(file)) &&
                    QCoreApplication::installTranslator(&m_translator)) {}
  ~InstalledCatalogue() { QCoreApplication::removeTranslator(&m_translator); }
  bool installed() const { return m_installed; }

 private:
  QTranslator m_translator;
  bool m_installed;
};

}  // namespace qem::testing
