// The in-memory log's lines, the file functions' log lines, and JSON text read back by Python.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QVariant>

#include <log4cxx/logger.h>
#include <log4cxx/helpers/object.h>

#include "tender/libs/util/file_util.h"
#include "tender/signer/lib/util/file_logger.h"
#include "tender/signer/lib/util/internal_log.h"
#include "tender/signer/lib/util/json_writer.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"

namespace tenmark {
namespace {

// Checks two things: what reaches an in-memory log from log4cxx loggers, and what JsonWriter makes
// of QVariant trees. The log tests attach an InternalLog to a named logger, cause some lines and
// compare the collected text. The JSON tests compare the written bytes directly, and the nested
// one also sends them through PythonReads, so an independent parser confirms them. Loggers and the
// file log hook belong to the whole process, so a test that attaches to them detaches before it
// ends.
TEST(InternalLog, KeepsDebugLinesInTheLayout) {
  InternalLog log;
  const log4cxx::LoggerPtr zip = log4cxx::Logger::getLogger("zip");
  // The logger lets everything through here, so it is the log's own threshold that must drop the
  // trace line.
  zip->setLevel(log4cxx::Level::getAll());
  log.attach(zip);
  LOG4CXX_DEBUG(zip, "entry written");
  LOG4CXX_TRACE(zip, "below the threshold");
  const QString text = log.text();
  // Anchored at both ends, so the match also proves that the text holds this one line and nothing
  // of the trace call.
  const QRegularExpression line(R"(^\d\d:\d\d:\d\d,\d\d\d \S+     zip\.DEBUG - entry written\n$)");
  EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
  log.clear();
  EXPECT_EQ(log.text(), QString());
  zip->removeAllAppenders();
}

TEST(InternalLog, AppenderIsKnownByName) {
  // log4cxx throws when no class is registered under the name, so the lookup is itself part of the
  // check.
  const auto& clazz = log4cxx::helpers::Class::forName(LOG4CXX_STR("InternalAppender"));
  EXPECT_EQ(clazz.getName(), LOG4CXX_STR("InternalAppender"));
}

TEST(InternalLog, FileFunctionsLogThroughTheFileLogger) {
  InternalLog log;
  const log4cxx::LoggerPtr file = log4cxx::Logger::getLogger("file");
  file->setLevel(log4cxx::Level::getDebug());
  log.attach(file);
  connectFileLogger();
  qem::testing::TempFolder folder("file_log");
  qem::testing::WriteWholeFile(folder.File("a"), "a");
  EXPECT_TRUE(pelmo::FileUtil::moveFile(folder.File("a").c_str(), folder.File("b").c_str()));
  // The move has left nothing at "a", so this removal fails and produces the "failed" line
  // expected below.
  EXPECT_FALSE(pelmo::FileUtil::removeFile(folder.File("a").c_str()));
  const std::string text = log.text().toStdString();
  EXPECT_NE(text.find("file.DEBUG - moveFile() from " + folder.File("a") + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("file.DEBUG -              to " + folder.File("b") + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("file.DEBUG - removeFile(" + folder.File("a") + ") - failed\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("- ok"), std::string::npos);  // trace lines stay below the level
  // The hook outlives the test, so it is cleared before the logger loses its appender.
  pelmo::setFileLog({nullptr, nullptr});
  file->removeAllAppenders();
}

// Python's reading of the text, printed back in one canonical form.
std::string PythonReads(const QByteArray& json) {
  const std::string path = qem::testing::TempPath("value.json");
  qem::testing::WriteWholeFile(path, json.toStdString());
  // This run is only a syntax check; its output matters just for the failure message.
  const auto checked = qem::testing::RunCommand({"python3", "-m", "json.tool", path});
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
  // Sorted keys and ASCII escapes make the result independent of the writer's key order and of the
  // console encoding. The newline that print adds is part of the expected text.
  const auto r = qem::testing::RunCommand(
      {"python3", "-c",
       "import json,sys; print(json.dumps(json.load(open(sys.argv[1], encoding='utf-8')), "
       "sort_keys=True, ensure_ascii=True))",
       path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return r.output;
}

TEST(JsonWriter, NestedValuesReadBackByPython) {
  QVariantMap inner;
  // The blank after \x1f ends the hex escape; without it the 'e' of "end" would be read as another
  // hex digit.
  inner["text"] = QString::fromUtf8("M\u00fcller \"quoted\" back\\slash\nline\ttab\x01\x1f end/");
  inner["amount"] = 1234.5;
  inner["negative"] = -0.5;
  // The largest 64-bit value: a detour through double would give 18446744073709551616, and one
  // through a signed type -1.
  inner["big"] = QVariant::fromValue<qulonglong>(18446744073709551615ull);
  inner["long"] = QVariant::fromValue<qlonglong>(-9000000000ll);
  inner["unsigned"] = QVariant::fromValue<uint>(4000000000u);
  inner["flag"] = true;
  inner["none"] = QVariant();
  inner["list"] = QVariantList{1, QString("b"), QVariantList{}, QVariantMap{}};
  QVariantMap outer;
  outer["inner"] = inner;
  outer["Z"] = QString();
  outer["a"] = -3;
  const QByteArray json = JsonWriter().write(outer);
  ASSERT_FALSE(json.isNull());
  // The first blank must be the one inside the text value: 'M' is one byte, the u-umlaut two and
  // "ller" four, so it lies 7 bytes after the start. The map is ordered by key, so nearly all the
  // other tokens come before it.
  EXPECT_EQ(json.indexOf(' '), json.indexOf("M\xc3\xbcller ") + 7) << "no blanks between tokens";
  EXPECT_NE(json.indexOf("M\xc3\xbcller"), -1);  // UTF-8, no escapes
  EXPECT_NE(json.indexOf("\\u0001"), -1);
  EXPECT_NE(json.indexOf("\"amount\":1234.50"), -1);
  EXPECT_NE(json.indexOf("\"negative\":-0.50"), -1);
  // Keys go by code unit, which puts "Z" before "a". The null QString is written as an empty
  // string, while the invalid QVariant under "none" becomes null.
  EXPECT_TRUE(json.startsWith("{\"Z\":\"\",\"a\":-3,"));
  EXPECT_EQ(
      PythonReads(json),
      "{\"Z\": \"\", \"a\": -3, \"inner\": {\"amount\": 1234.5, \"big\": 18446744073709551615, "
      "\"flag\": "
      "true, \"list\": [1, \"b\", [], {}], \"long\": -9000000000, \"negative\": -0.5, \"none\": "
      "null, "
      "\"text\": \"M\\u00fcller \\\"quoted\\\" back\\\\slash\\nline\\ttab\\u0001\\u001f end/\", "
      "\"unsigned\": 4000000000}}\n");
}

struct Opaque {
  int x = 0;
};

TEST(JsonWriter, SmallValuesAndUnwritableOnes) {
  const JsonWriter writer;
  QVariantMap ab;
  ab["a"] = 1;
  ab["b"] = QVariant();
  EXPECT_EQ(writer.write(ab), "{\"a\":1,\"b\":null}");
  EXPECT_EQ(writer.write(QVariantMap{}), "{}");
  EXPECT_EQ(writer.write(QVariantList{}), "[]");
  EXPECT_EQ(writer.write(QString("")), "\"\"");
  // German uses a decimal comma, which would turn 282.09 into two list elements, so the output
  // must not follow the process locale.
  for (const char* locale : {"de_DE.UTF-8", "C.UTF-8"}) {
    const qem::testing::ProcessLocale inLocale(locale);
    ASSERT_TRUE(inLocale.Active()) << locale;
    EXPECT_EQ(writer.write(3.0), "3.00") << locale;
    // The double nearest to 0.005 lies slightly above it, so two decimals round it up to 0.01.
    EXPECT_EQ(writer.write(QVariantList{282.09, -1234.5, 0.005}), "[282.09,-1234.50,0.01]") << locale;
  }
  EXPECT_EQ(writer.write(QByteArray("x\"y")), "\"x\\\"y\"");
  EXPECT_EQ(JsonWriter::quote("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
  const QVariant opaque = QVariant::fromValue(Opaque{});
  EXPECT_TRUE(writer.write(opaque).isNull());
  QVariantMap nested;
  // One value without a JSON form makes the whole result null, however deep it sits; no partial
  // text is returned.
  nested["list"] = QVariantList{1, opaque};
  EXPECT_TRUE(writer.write(nested).isNull());
  // Empty parts are dropped together with their separator, so there is no leading comma.
  EXPECT_EQ(joinCStrings({"", "a", "b"}, ","), "a,b");
  EXPECT_FALSE(joinCStrings({}, ",").isNull());
}

}  // namespace
}  // namespace tenmark
