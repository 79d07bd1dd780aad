<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>BooleanChoiceDlg</name>
    <message>
        <source>Alert</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>If you don&apos;t meet a critical criteria, your bid may be excluded.</source>
        <translation>Wenn Sie ein K.O.-Kriterium nicht erfüllen, kann Ihr Angebot ausgeschlossen werden.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Knock-out criterion!</source>
        <translation>K.O.-Kriterium!</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Antwort</translation>
    </message>
    <message>
        <source>satisfied</source>
        <translation>erfüllt</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>not satisfied</source>
        <translation>nicht erfüllt</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>next unanswered question</source>
        <translation>nächste unbeantwortete Frage</translation>
    </message>
    <message>
        <source>reset</source>
        <translation>zurücksetzen</translation>
    </message>
</context>
<context>
    <name>CommentWidget</name>
    <message>
        <source>Comment</source>
        <translation>Bemerkung</translation>
    </message>
</context>
<context>
    <name>FolderDlg</name>
    <message>
        <source>Chapter </source>
        <translation>Kapitel </translation>
    </message>
    <message>
        <source>Zuzuz Adedozu</source>
        <translation>Vurevovariviv</translation>
    </message>
    <message>
        <source>Total of questions:</source>
        <translation>Anzahl der Fragen:</translation>
    </message>
    <message>
        <source>Questions answered:</source>
        <translation>Beantwortete Fragen:</translation>
    </message>
    <message>
        <source>Questions unanswered:</source>
        <translation>Unbeantwortete Fragen:</translation>
    </message>
    <message>
        <source>Total of critical criteria:</source>
        <translation>Anzahl der K.O.-Kriterien:</translation>
    </message>
    <message>
        <source>Critical criteria met:</source>
        <translation>Erfüllte K.O.-Kriterien:</translation>
    </message>
    <message>
        <source>Critical criteria not met: </source>
        <translation>Nicht erfüllte K.O.-Kriterien: </translation>
    </message>
    <message>
        <source>Critical criteria unanswered:</source>
        <translation>Unbeantwortete K.O.-Kriterien:</translation>
    </message>
    <message>
        <source>Frist unanswered Question</source>
        <translation>Erste unbeantwortete Frage</translation>
    </message>
</context>
<context>
    <name>MainWnd</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>The document is empty!</source>
        <translation>Das Dokument ist leer!</translation>
    </message>
    <message>
        <source>The catalogue could not be saved.</source>
        <translation>Der Fragenkatalog konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Accept changes?</source>
        <translation>Änderungen übernehmen?</translation>
    </message>
    <message>
        <source>Do you want to save the changes to the query catalog?</source>
        <translation>Möchten Sie die Änderungen am Fragenkatalog speichern?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>No temporary file could be created</source>
        <translation>Es konnte keine temporäre Datei angelegt werden</translation>
    </message>
    <message>
        <source>Zuzuz Adedozu</source>
        <translation>Vurevovariviv</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>No question catalogue was named: the program opens the catalogue file named as its argument.</source>
        <translation>Es wurde kein Fragenkatalog angegeben: das Programm öffnet die Katalogdatei, die ihm als Argument genannt wird.</translation>
    </message>
    <message>
        <source>The question catalogue %1 could not be read: %2</source>
        <translation>Der Fragenkatalog %1 konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The file %1 holds no question catalogue: it is no well-formed XML (%2).</source>
        <translation>Die Datei %1 enthält keinen Fragenkatalog: sie ist kein wohlgeformtes XML (%2).</translation>
    </message>
</context>
<context>
    <name>MultiChoiceDlg</name>
    <message>
        <source>Answer</source>
        <translation>Antwort</translation>
    </message>
    <message>
        <source>next unanswered question</source>
        <translation>nächste unbeantwortete Frage</translation>
    </message>
    <message>
        <source>reset</source>
        <translation>zurücksetzen</translation>
    </message>
</context>
<context>
    <name>NavigationGroup</name>
    <message>
        <source>Navigation</source>
        <translation>Navigation</translation>
    </message>
    <message>
        <source>previous question</source>
        <translation>vorherige Frage</translation>
    </message>
    <message>
        <source>select previous question</source>
        <translation>vorherige Frage auswählen</translation>
    </message>
    <message>
        <source>next question </source>
        <translation>nächste Frage </translation>
    </message>
    <message>
        <source>select next question</source>
        <translation>nächste Frage auswählen</translation>
    </message>
    <message>
        <source>go to top</source>
        <translation>zum Anfang</translation>
    </message>
    <message>
        <source>go to top of section</source>
        <translation>zum Anfang des Abschnitts</translation>
    </message>
    <message>
        <source>go to bottom </source>
        <translation>zum Ende </translation>
    </message>
    <message>
        <source>go to bottom of section</source>
        <translation>zum Ende des Abschnitts</translation>
    </message>
</context>
<context>
    <name>QAActions</name>
    <message>
        <source>About %1...</source>
        <translation>Über %1...</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>&amp;Sprache</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
</context>
<context>
    <name>QuestionView</name>
    <message>
        <source>Info</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>No unanwsered Question anymore!</source>
        <translation>Keine unbeantwortete Frage mehr!</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>next unanswered question</source>
        <translation>nächste unbeantwortete Frage</translation>
    </message>
    <message>
        <source>reset all questions</source>
        <translation>alle Fragen zurücksetzen</translation>
    </message>
    <message>
        <source>Zuzuz Adedozu</source>
        <translation>Vurevovariviv</translation>
    </message>
</context>
<context>
    <name>RootFolderDlg</name>
    <message>
        <source>Name of Measure:</source>
        <translation>Bezeichnung der Maßnahme:</translation>
    </message>
    <message>
        <source>Name of service:</source>
        <translation>Bezeichnung der Leistung:</translation>
    </message>
    <message>
        <source>Place of execution:</source>
        <translation>Ort der Ausführung:</translation>
    </message>
    <message>
        <source>Biddingnumber:</source>
        <translation>Vergabenummer:</translation>
    </message>
    <message>
        <source>Award procedure:</source>
        <translation>Vergabeverfahren:</translation>
    </message>
</context>
<context>
    <name>SearchDlg</name>
    <message>
        <source>Text search</source>
        <translation>Textsuche</translation>
    </message>
    <message>
        <source>No matching text found</source>
        <translation>Kein passender Text gefunden</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>End of document or search area reached!
Continue search from the beginning?</source>
        <translation>Das Ende des Dokuments oder des Suchbereichs ist erreicht!
Suche am Anfang fortsetzen?</translation>
    </message>
    <message>
        <source>Beginning of document or search area reached!
Continue search from the end?</source>
        <translation>Der Anfang des Dokuments oder des Suchbereichs ist erreicht!
Suche am Ende fortsetzen?</translation>
    </message>
    <message>
        <source>Search:</source>
        <translation>Suchen nach:</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>Richtung</translation>
    </message>
    <message>
        <source>Search forward</source>
        <translation>Vorwärts suchen</translation>
    </message>
    <message>
        <source>Search backward</source>
        <translation>Rückwärts suchen</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Search only selected area</source>
        <translation>Nur im ausgewählten Bereich suchen</translation>
    </message>
    <message>
        <source>Case sensitive</source>
        <translation>Groß-/Kleinschreibung beachten</translation>
    </message>
    <message>
        <source>Whole words</source>
        <translation>Nur ganze Wörter</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>&amp;Continue</source>
        <translation>&amp;Weitersuchen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>SingleChoiceDlg</name>
    <message>
        <source>Answer</source>
        <translation>Antwort</translation>
    </message>
    <message>
        <source>next unanswered question</source>
        <translation>nächste unbeantwortete Frage</translation>
    </message>
    <message>
        <source>reset</source>
        <translation>zurücksetzen</translation>
    </message>
</context>
<context>
    <name>TextChoiceDlg</name>
    <message>
        <source>reset</source>
        <translation>zurücksetzen</translation>
    </message>
    <message>
        <source>delete text?</source>
        <translation>Text löschen?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the text?</source>
        <translation>Möchten Sie den Text wirklich löschen?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Antwort</translation>
    </message>
    <message>
        <source>next unanswered question</source>
        <translation>nächste unbeantwortete Frage</translation>
    </message>
</context>
<context>
    <name>WeightWidget</name>
    <message>
        <source>weighting: %1 %</source>
        <translation>Gewichtung: %1 %</translation>
    </message>
</context>
</TS>
