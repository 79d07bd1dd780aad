// Catalogues the rulecheck tests write: folders, the four question types, a knock-out
// criterion, weights, points and FileOverview.
#pragma once

#include <string>

namespace qacatalog::fixtures {

// Folder 1 "Allgemeines" with a single choice (2 options with points 2 and 3, one without), a
// yes/no knock-out and a text question; folder 2 with sub-folder 2.1 holding a multiple choice.
inline std::string sampleCatalogue(const std::string& declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") {
  // The declaration comes first because XML allows nothing before it. Its encoding must fit the
  // raw UTF-8 bytes in "Geräte"; the character reference in the long text works under any
  // encoding. The counters are all 0 although question 21 already has the answer "bagger", so a
  // test can tell computed values from stored ones: 4 questions, 3 unanswered at the start. The
  // missing massnahme_bez2 and the word "Welche" in exactly two question texts are relied on by
  // the window test. Its item labels join the nr values along the path: folder 2, sub-folder 1 and
  // question 1 give "2.1.1".
  return declaration +
         "\n<catalogue>\n"
         "  <ausschreibung>\n    <massnahme_nr>M-7</massnahme_nr>\n    <massnahme_bez1>Neubau</massnahme_bez1>\n"
         "    <lv_bezeichnung>Rohbauarbeiten</lv_bezeichnung>\n    <lv_nr>2024-17</lv_nr>\n"
         "    <lv_vergabeverfahren>Offenes Verfahren</lv_vergabeverfahren>\n  </ausschreibung>\n"
         "  <FileOverview>\n"
         "    <TotalOfQuestions><value>0</value></TotalOfQuestions>\n"
         "    <QAnswered><value>0</value></QAnswered>\n"
         "    <QUnanswered><value>0</value></QUnanswered>\n"
         "    <KOCreteria><value>0</value></KOCreteria>\n"
         "    <KOFullfilled><value>0</value></KOFullfilled>\n"
         "    <KONotFullfilled><value>0</value></KONotFullfilled>\n"
         "    <KOUnanswered><value>0</value></KOUnanswered>\n"
         "  </FileOverview>\n"
         "  <folder>\n    <name>Allgemeines</name>\n    <nr>1</nr>\n    <longtext>Bitte <b>vollst&#228;ndig</b></longtext>\n"
         "    <question type=\"singleselect\" ID=\"11\">\n      <nr>1</nr>\n      <questionlabel>Rechtsform</questionlabel>\n"
         "      <questiontext>Welche Rechtsform hat das Unternehmen?</questiontext>\n      <weight>25</weight>\n"
         "      <questionanswer value=\"gmbh\" points=\"2\">GmbH</questionanswer>\n"
         "      <questionanswer value=\"ag\" points=\"3\">AG</questionanswer>\n"
         "      <questionanswer value=\"other\">Andere</questionanswer>\n"
         "      <comment/>\n    </question>\n"
         "    <question type=\"boolean\" ID=\"12\">\n      <nr>2</nr>\n      <questionlabel>Versicherung</questionlabel>\n"
         "      <questiontext>Besteht eine Haftpflichtversicherung?</questiontext>\n      <ko>true</ko>\n"
         "      <comment/>\n    </question>\n"
         "    <question type=\"text\" ID=\"13\">\n      <nr>3</nr>\n      <questionlabel>Referenzen</questionlabel>\n"
         "      <questiontext>Nennen Sie Referenzen.</questiontext>\n      <weight>10</weight>\n    </question>\n"
         "  </folder>\n"
         "  <folder>\n    <name>Technik</name>\n    <nr>2</nr>\n"
         "    <folder>\n      <name>Ger\xc3\xa4te</name>\n      <nr>1</nr>\n"
         "      <question type=\"multiselect\" ID=\"21\">\n        <nr>1</nr>\n        <questionlabel>Maschinen</questionlabel>\n"
         "        <questiontext>Welche Maschinen sind vorhanden?</questiontext>\n"
         "        <questionanswer value=\"kran\">Kran</questionanswer>\n"
         "        <questionanswer value=\"bagger\">Bagger</questionanswer>\n"
         "        <answervalue>bagger</answervalue>\n      </question>\n"
         "    </folder>\n  </folder>\n"
         "</catalogue>";
}

}  // namespace qacatalog::fixtures
