<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>tenmark::TenMarkFile</name>
    <message>
        <source>%1 is being deleted</source>
        <translation>%1 wird gelöscht</translation>
    </message>
    <message>
        <source>%1 changes were added</source>
        <translation>%1 Änderungen wurden übernommen</translation>
    </message>
    <message>
        <source>File is currently being used by %1 on %2 and cannot be opened twice.</source>
        <translation>Die Datei wird gerade von %1 auf %2 verwendet und kann nicht zweimal geöffnet werden.</translation>
    </message>
    <message>
        <source>Saving</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Error saving file
%1</source>
        <translation>Fehler beim Speichern der Datei
%1</translation>
    </message>
    <message>
        <source>The file may be write-protected.</source>
        <translation>Die Datei ist möglicherweise schreibgeschützt.</translation>
    </message>
    <message>
        <source>The file may be accessed
by another process.</source>
        <translation>Möglicherweise greift ein anderer
Prozess auf die Datei zu.</translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Writing contract package</source>
        <translation>Vertragspaket wird geschrieben</translation>
    </message>
</context>
<context>
    <name>tmrk</name>
    <message>
        <source>File %1 does not exist!</source>
        <translation>Die Datei %1 besteht nicht!</translation>
    </message>
    <message>
        <source>File %1 is write protected. You must first remove the write protection!</source>
        <translation>Die Datei %1 ist schreibgeschützt. Heben Sie zuerst den Schreibschutz auf!</translation>
    </message>
    <message>
        <source>Cannot open file %1!</source>
        <translation>Die Datei %1 kann nicht geöffnet werden!</translation>
    </message>
    <message>
        <source>There is no content.xml within the ten-mark file</source>
        <translation>Die ten-mark-Datei enthält keine content.xml</translation>
    </message>
    <message>
        <source>fatal error</source>
        <translation>schwerer Fehler</translation>
    </message>
    <message>
        <source>errors reading entry :

%1

the file does not exist.</source>
        <translation>Fehler beim Lesen des Eintrags :

%1

Die Datei besteht nicht.</translation>
    </message>
    <message>
        <source>%1 is being inserted</source>
        <translation>%1 wird eingefügt</translation>
    </message>
    <message>
        <source>%1 is being changed</source>
        <translation>%1 wird geändert</translation>
    </message>
    <message>
        <source>ten-mark files (*.tenmark)</source>
        <translation>ten-mark-Dateien (*.tenmark)</translation>
    </message>
    <message>
        <source>errors reading entry :

%1

the bidding file is probably damaged.
Please use your backup copy.</source>
        <translation>Fehler beim Lesen des Eintrags :

%1

Die Angebotsdatei ist wahrscheinlich beschädigt.
Bitte verwenden Sie Ihre Sicherungskopie.</translation>
    </message>
    <message>
        <source>File %1 cannot be read: %2</source>
        <translation>Die Datei %1 kann nicht gelesen werden: %2</translation>
    </message>
</context>
<context>
    <name>tmrk_content</name>
    <message>
        <source>Nebenangebot</source>
        <translation>Nebenangebot</translation>
    </message>
</context>
</TS>
