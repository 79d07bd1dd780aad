<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TX_Allgemein</name>
    <message>
        <source>Keine Datei geladen.</source>
        <translation>No file loaded.</translation>
    </message>
    <message>
        <source>Allgemein</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allgemeine Informationen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Angebotssumme Netto:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nachlass:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Angebotssumme Netto nach
Nachlass:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USt.:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Angebotssumme Brutto:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Währung:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GAEB-Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Es sind %d von %d Positionen ausgefüllt.<byte value="xd"/>
Mwst ist19%<byte value="xd"/>
[Das Angebot ist (un)vollständig.]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Die Umsatzsteuer ist nicht eingetragen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Die Umsatzsteuer beträgt %1%%.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Es sind %1 von %2 Positionen ausgefüllt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Das Angebot ist %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vollständig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unvollständig</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_AngebotsAbgleich</name>
    <message>
        <source>%1 fehlt.</source>
        <translation>%1 is missing.</translation>
    </message>
    <message>
        <source>LV Informationen</source>
        <translation>BoQ information</translation>
    </message>
    <message>
        <source>LV Gliederung</source>
        <translation>BoQ breakdown</translation>
    </message>
    <message>
        <source>%1 stimmt nicht.</source>
        <translation>%1 does not match.</translation>
    </message>
    <message>
        <source>Die DA84 Datei (%1) gehört nicht zur DA83 Datei (%2).</source>
        <translation>The DA84 file (%1) does not belong to the DA83 file (%2).</translation>
    </message>
    <message>
        <source>Es sind keine Fehler aufgetreten.</source>
        <translation>No errors occurred.</translation>
    </message>
    <message>
        <source>Gliederung stimmt nicht überein (%1,%2)</source>
        <translation>Breakdown does not match (%1,%2)</translation>
    </message>
    <message>
        <source>Gliederung stimmt nicht überein (%1) (%2,%3)</source>
        <translation>Breakdown does not match (%1) (%2,%3)</translation>
    </message>
    <message>
        <source>Bereich [%1] nicht gefunden.</source>
        <translation>Section [%1] not found.</translation>
    </message>
    <message>
        <source>Position [%1] nicht gefunden.</source>
        <translation>Item [%1] not found.</translation>
    </message>
    <message>
        <source>Zuschlagsposition [%1] nicht gefunden.</source>
        <translation>Surcharge item [%1] not found.</translation>
    </message>
    <message>
        <source>Pauschalposition [%1] der EP war 0 und wurde aus dem GB übernommen.</source>
        <translation>Lump-sum item [%1]: the unit price was 0 and was taken from the total.</translation>
    </message>
    <message>
        <source>Pauschalposition [%1] der EP wurde aus dem GB übernommen.</source>
        <translation>Lump-sum item [%1]: the unit price was taken from the total.</translation>
    </message>
    <message>
        <source>Bereich [%1] nicht referenziert.</source>
        <translation>Section [%1] not referenced.</translation>
    </message>
    <message>
        <source>Position [%1] nicht referenziert.</source>
        <translation>Item [%1] not referenced.</translation>
    </message>
    <message>
        <source>Zuschlagsposition [%1] nicht referenziert.</source>
        <translation>Surcharge item [%1] not referenced.</translation>
    </message>
</context>
<context>
    <name>TX_Auftraggeber</name>
    <message>
        <source>Auftraggeber Zeile 1:</source>
        <translation>Client line 1:</translation>
    </message>
    <message>
        <source>Auftraggeber Zeile 2:</source>
        <translation>Client line 2:</translation>
    </message>
    <message>
        <source>Auftraggeber Zeile 3:</source>
        <translation>Client line 3:</translation>
    </message>
    <message>
        <source>Auftraggeber Zeile 4:</source>
        <translation>Client line 4:</translation>
    </message>
    <message>
        <source>Straße/Postfach:</source>
        <translation>Street/P.O. box:</translation>
    </message>
    <message>
        <source>PLZ - Ort:</source>
        <translation>Postcode - Town:</translation>
    </message>
    <message>
        <source>Ansprechpartner:</source>
        <translation>Contact:</translation>
    </message>
    <message>
        <source>Telefon:</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>Fax:</source>
        <translation>Fax:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>DV-Nummer:</source>
        <translation>DP number:</translation>
    </message>
    <message>
        <source>Vergabe-Nummer:</source>
        <translation>Award number:</translation>
    </message>
    <message>
        <source>Auftraggeber</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Bereich</name>
    <message>
        <source>Bereich</source>
        <translation type="unfinished">section</translation>
    </message>
    <message>
        <source>Ordnungszahl</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OZ des Bereiches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zeigt die OZ des Bereiches an.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bezeichnung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Summe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Korrektur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prozentual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Absolut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gesamtbetrag nach Korrektur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verrechnung mit EP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pauschalsumme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Für dieses Los wird nicht geboten</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USt </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gesamtbetrag Brutto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Los</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sie haben eine Korrektur des Preises eingeben und nicht mit den Einheitspreisen verrechnet.
Sie können den Korrekturwert entweder mit den Einheitspreisen verrechnen oder verwerfen.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verrechnen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sie haben einen negativen Nachlaß eingetragen. Dieser wird vom Programm als Zuschlag gewertet.
Wenn Sie einen Nachlaß erfassen möchten, dann tragen Sie diesen ohne Minuszeichen ein.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Bieter</name>
    <message>
        <source>Firmenname Zeile 1:</source>
        <translation>Company name line 1:</translation>
    </message>
    <message>
        <source>Firmenname Zeile 2:</source>
        <translation>Company name line 2:</translation>
    </message>
    <message>
        <source>Firmenname Zeile 3:</source>
        <translation>Company name line 3:</translation>
    </message>
    <message>
        <source>Firmenname Zeile 4:</source>
        <translation>Company name line 4:</translation>
    </message>
    <message>
        <source>Straße/Postfach:</source>
        <translation>Street/P.O. box:</translation>
    </message>
    <message>
        <source>PLZ - Ort:</source>
        <translation>Postcode - Town:</translation>
    </message>
    <message>
        <source>Ansprechpartner:</source>
        <translation>Contact:</translation>
    </message>
    <message>
        <source>Telefon:</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>Fax:</source>
        <translation>Fax:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>Bieter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DV-Nummer:</source>
        <translation type="unfinished">DP number:</translation>
    </message>
    <message>
        <source>Vergabe-Nummer:</source>
        <translation type="unfinished">Award number:</translation>
    </message>
    <message>
        <source>Übernahme aus den Einstellungen</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_DateiOperationen</name>
    <message>
        <source>Die Datei &apos;%1&apos; ist bereist vorhanden.

Soll die Datei überschrieben werden?</source>
        <translation>The file &apos;%1&apos; already exists.

Do you want to overwrite it?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Es sind keine Fehler aufgetreten.</source>
        <translation>No errors occurred.</translation>
    </message>
    <message>
        <source>D83 Öffnen der Ausschreibungsdatei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>D84 Öffnen der Angebotsdatei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tendrix</source>
        <translation type="unfinished">Tendrix</translation>
    </message>
    <message>
        <source>Tendrix Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bereich: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LV: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exportiere GAEB Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Die Position OZ=&apos;%1&apos; enthält einen Bezug,
der in der zu exportierenden Datei nicht mehr existiert.

Soll der Export durchgeführt werden?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auswertung der Speicherung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Der Export wurde nicht durchgeführt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>alle DA84 (*.d84 *.p84 *.x84)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>alle (*.*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DA84-Angebotsdatei importieren</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lesen der GAEB XML Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Laden der GAEB Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auswertung der D84 Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auswertung der Datenübernahme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Der Import wurde durchgeführt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Der Import wurde abgebrochen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Die Umsatzsteuer ist nicht eingetragen!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bieterdaten wurden aus den Einstellungen übernommen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Der Import wurde nicht durchgeführt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Die Datei %1 kann nicht gelesen werden.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protokoll</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Überprüfen der GAEB Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Überprüfen der GAEB Dateien</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transfer der GAEB Inhalte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auswertung der X83 Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auswertung der X84 Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auswertung der D83 Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Es wurde die Datei %1 gefunden und geladen.
Die D84 Datei %2 ist nicht vorhanden.
Soll sie angelegt werden?

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation type="unfinished">Cancel</translation>
    </message>
    <message>
        <source>Speichere GAEB Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fataler Fehler beim Speichern!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Die Speicherung wurde nicht durchgeführt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>D84 Angebotsabgabe speichern unter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation type="unfinished">Save</translation>
    </message>
    <message>
        <source>GAEB90 D83 Angebotsaufforderung exportieren</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GAEB90 D84 Angebotsabgabe exportieren</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GAEB2000 D83 Angebotsaufforderung exportieren</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GAEB2000 D84 Angebotsabgabe exportieren</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GAEB DA XML 3.1 D83 Angebotsaufforderung exportieren</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GAEB DA XML 3.1 D84 Angebotsabgabe exportieren</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV Format exportieren</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Die Datei &apos;%1&apos; kann nicht geschrieben werden: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Einstellung_Bieter</name>
    <message>
        <source>Firmenname Zeile 1:</source>
        <translation>Company name line 1:</translation>
    </message>
    <message>
        <source>Firmenname Zeile 2:</source>
        <translation>Company name line 2:</translation>
    </message>
    <message>
        <source>Firmenname Zeile 3:</source>
        <translation>Company name line 3:</translation>
    </message>
    <message>
        <source>Firmenname Zeile 4:</source>
        <translation>Company name line 4:</translation>
    </message>
    <message>
        <source>Straße/Postfach:</source>
        <translation>Street/P.O. box:</translation>
    </message>
    <message>
        <source>PLZ - Ort:</source>
        <translation>Postcode - Town:</translation>
    </message>
    <message>
        <source>Ansprechpartner:</source>
        <translation>Contact:</translation>
    </message>
    <message>
        <source>Telefon:</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>Fax:</source>
        <translation>Fax:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>Einstellung Bieter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bieter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Geben Sie hier Ihre Adressdaten ein. Diese Daten werden bei einer neuen Ausschreibung automatisch in die GAEB-Datei eingetragen (soweit dieses möglich ist).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_ErwSuche</name>
    <message>
        <source>Erweiterte Suche</source>
        <translation type="unfinished">Advanced search</translation>
    </message>
    <message>
        <source>Suche nach:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unvollständigen Positionen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bedarfspositionen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zuschlagspositionen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stundenlohnarbeiten</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grund- und Alternativpositionen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bietertextergänzungen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nur markierten Bereich durchsuchen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rückwärts suchen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Suche</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Weitersuchen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+F3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tendrix - Erweiterte Suche</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Die angegebene Eigenschaft wurde nicht gefunden.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Export</name>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export GAEB-Datei</source>
        <translation type="unfinished">Export GAEB file</translation>
    </message>
    <message>
        <source>DA83 im Format GAEB 90 (Angebotsaufforderung)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DA83 im Format GAEB 2000 (Angebotsaufforderung)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DA83 im Format GAEB DA XML 3.1 (Angebotsaufforderung)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DA84 im Format GAEB 90 (Angebotsabgabe)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DA84 im Format GAEB 2000 (Angebotsabgabe)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DA84 im Format GAEB DA XML 3.1 (Angebotsabgabe)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV Format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_GAEB_Datei</name>
    <message>
        <source>GAEB-Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Datenart:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version GAEB 2000:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Versionsmonat GAEB 2000:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Versionsjahr GAEB 2000:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version GAEB 2000 XML:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Versionsmonat GAEB 2000 XML:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Versionsjahr GAEB 2000 XML:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_LV</name>
    <message>
        <source>LV</source>
        <translation type="unfinished">bill of quantities</translation>
    </message>
    <message>
        <source>Leistungsverzeichnis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LV-Name/Nr.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bezeichnung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preisanteile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EP-Anteil %1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zeiteinheit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Summe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nachlass</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prozentual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Absolut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gesamtbetrag nach Nachlass</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pauschalsumme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verrechnung mit EP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USt </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USt Betrag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gesamtbetrag Brutto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bearbeitungsstand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Es sind bei &lt;b&gt;%1&lt;/b&gt; von &lt;b&gt;%2&lt;/b&gt; Positionen Einheitspreise ausgefüllt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Es sind &lt;b&gt;%1&lt;/b&gt; von &lt;b&gt;%2&lt;/b&gt; Textergänzungen ausgefüllt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bei &lt;b&gt;%1&lt;/b&gt; von &lt;b&gt;%2&lt;/b&gt; Textergänzungen wurde &lt;b&gt;keine Angabe&lt;/b&gt; gemacht.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sie haben einen negativen Nachlaß eingetragen. Dieser wird vom Programm als Zuschlag gewertet.
Wenn Sie einen Nachlaß erfassen möchten, dann tragen Sie diesen ohne Minuszeichen ein.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Menu</name>
    <message>
        <source>&amp;Über Tendrix</source>
        <translation>&amp;About Tendrix</translation>
    </message>
    <message>
        <source>Über Tendrix</source>
        <translation>About Tendrix</translation>
    </message>
    <message>
        <source>Alle Rechte vorbehalten.</source>
        <translation>All rights reserved.</translation>
    </message>
    <message>
        <source>&amp;Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Neu...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <comment>File-&gt;Open 83...</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Öffnen...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <comment>File-&gt;Open 84...</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Speichern</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <comment>File-&gt;Save</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speichern &amp;unter...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+U</source>
        <comment>File-&gt;Save as...</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Export...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <comment>File-&gt;Export...</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Import...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <comment>File-&gt;Import...</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Beenden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <comment>File-&gt;Quit</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Bearbeiten</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Textsuche...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F3</source>
        <comment>Edit-&gt;Find text...</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Erweiterte Suche...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+F3</source>
        <comment>Edit-&gt;Find position...</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Löschen der Bieterangaben</source>
        <translation type="unfinished">Delete the bidder&apos;s entries</translation>
    </message>
    <message>
        <source>F6</source>
        <comment>Edit-&gt;Clear</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Ansicht</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Aktualisieren</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F5</source>
        <comment>View-&gt;Refresh</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Einzelansicht</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F8</source>
        <comment>View-&gt;Detail view</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Tabellenansicht</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F7</source>
        <comment>View-&gt;Table view</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Extras</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Vollständigkeitsprüfung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+F7</source>
        <comment>Tools-&gt;Check</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Null ist Leer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+Z</source>
        <comment>Tools-&gt;Zero is empty</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Einstellungen...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+F8</source>
        <comment>Tools-&gt;Options...</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Hilfe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Hilfethemen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F1</source>
        <comment>Help-&gt;Manual</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tendrix</source>
        <translation type="unfinished">Tendrix</translation>
    </message>
    <message>
        <source>Einheitspreise und Textergänzungen sollen gelöscht werden.
Wollen Sie wirklich alle Bietereingaben dieses LVs löschen?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ja</source>
        <translation type="unfinished">Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation type="unfinished">No</translation>
    </message>
    <message>
        <source>Die Hilfe konnte nicht gestartet werden.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Numbers</name>
    <message>
        <source>Die Ziffern &quot;%1&quot; sind keine Zahl.
Die Buchstaben wurden verworfen.</source>
        <translation>The characters &quot;%1&quot; are not a number.
The letters were discarded.</translation>
    </message>
    <message>
        <source>Die Zahl &quot;%1&quot; ist zu groß.
Sie wurde auf &quot;%2&quot; gesetzt.</source>
        <translation>The number &quot;%1&quot; is too large.
It was set to &quot;%2&quot;.</translation>
    </message>
</context>
<context>
    <name>TX_PopupMenu</name>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Suchen</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Erweiterte Suche</source>
        <translation>Advanced search</translation>
    </message>
    <message>
        <source>Vollständigkeitsprüfung</source>
        <translation>Completeness check</translation>
    </message>
    <message>
        <source>Löschen der Bieterangaben</source>
        <translation>Delete the bidder&apos;s entries</translation>
    </message>
    <message>
        <source>Export GAEB-Datei</source>
        <translation>Export GAEB file</translation>
    </message>
    <message>
        <source>Import DA 84</source>
        <translation>Import DA 84</translation>
    </message>
    <message>
        <source>Tendrix</source>
        <translation>Tendrix</translation>
    </message>
    <message>
        <source>Einheitspreise und Textergänzungen sollen gelöscht werden.
Wollen Sie wirklich alle Bietereingaben dieses markierten %1 löschen?</source>
        <translation>Unit prices and text complements are to be deleted.
Do you really want to delete all bidder entries of this marked %1?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>LV</source>
        <comment>Genitiv</comment>
        <translation>bill of quantities</translation>
    </message>
    <message>
        <source>Bereich</source>
        <comment>Genitiv</comment>
        <translation>section</translation>
    </message>
</context>
<context>
    <name>TX_Position</name>
    <message>
        <source>erkannt</source>
        <translation>recognised</translation>
    </message>
    <message>
        <source>angemeldet</source>
        <translation>filed</translation>
    </message>
    <message>
        <source>angeboten</source>
        <translation>offered</translation>
    </message>
    <message>
        <source>zurückgezogen</source>
        <translation>withdrawn</translation>
    </message>
    <message>
        <source>abgelehnt</source>
        <translation>rejected</translation>
    </message>
    <message>
        <source>Widerspruch zur Ablehnung</source>
        <translation>objection to the rejection</translation>
    </message>
    <message>
        <source>sachlich anerkannt</source>
        <translation>acknowledged as to content</translation>
    </message>
    <message>
        <source>genehmigt</source>
        <translation>approved</translation>
    </message>
    <message>
        <source>unbekannt</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>Beauftragt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zurückgestellt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Entfällt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stundenlohnarbeiten</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schwerpunktposition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zu bezuschlagen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EP-Aufgliederung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nachtragsnummer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nachtragsstatus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BezugsOZ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ausführung gemäß Ausführungsbeschreibung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Freie Menge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leitbeschreibung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Teilmenge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Teilmengenzuordnung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zuordnung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grundausführung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wahlausführung zu Grundausführung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bedarfsposition ohne Gesamtbetrag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bedarfsposition mit Gesamtbetrag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grundposition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alternativposition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bezugsbeschreibung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wiederholungsbeschreibung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normalposition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bedarfszuschlagsposition ohne Gesamtbetrag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bedarfszuschlagsposition mit Gesamtbetrag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grundzuschlagsposition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alternativzuschlagsposition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zuschlagsposition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abschnittszuschlag, alle davorstehenden bis nächster Abschnittszuschlag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alle zu bezuschlagenden Positionen bis nächster Zuschlag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zuschlag auf alle aufgeführten Positionen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gesamt %1 bei %2 Mengenanteil</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pos.-Nr.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kurztext</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stunden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stunden/Einh.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Menge/Einheit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stck.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preisanteile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gesamtbetrag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verrechnung mit EP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gesamtbetrag nach Korrektur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Korrektur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Einheitspreis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Positionsinfo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bemerkung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hinweis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ausführungsbeschreibung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nur Einh.-Preis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GB der Positionen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zuschlag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unterbeschreibung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tendrix</source>
        <translation type="unfinished">Tendrix</translation>
    </message>
    <message>
        <source>Sie haben eine Korrektur des Preises eingeben und nicht mit den Einheitspreisen verrechnet.
Sie können den Korrekturwert entweder mit den Einheitspreisen verrechnen oder verwerfen.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verrechnen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EP-Anteile verwerfen?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ja</source>
        <translation type="unfinished">Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation type="unfinished">No</translation>
    </message>
    <message>
        <source>Sie haben einen negativen Zuschlag eingetragen. Dieser wird vom Programm als Nachlaß gewertet.
Wenn Sie einen Zuschlag erfassen möchten, dann tragen Sie diesen ohne Minuszeichen ein.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sie haben einen negativen Nachlaß eingetragen. Dieser wird vom Programm als Zuschlag gewertet.
Wenn Sie einen Nachlaß erfassen möchten, dann tragen Sie diesen ohne Minuszeichen ein.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Projekt</name>
    <message>
        <source>Projekt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Projektname:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bezeichnung:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beschreibung:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Suche</name>
    <message>
        <source>Textsuche</source>
        <translation type="unfinished">Text search</translation>
    </message>
    <message>
        <source>Suchtext:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nur markierten Bereich durchsuchen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Groß-/Kleinschreibung berücksichtigen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ganzes Wort suchen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rückwärts suchen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Suche</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Weitersuchen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tendrix - Textsuche</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Der angegebene Text wurde nicht gefunden.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Summe</name>
    <message>
        <source>Bezeichnung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gesamtbetrag</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_TenmarkExchange</name>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Tendrix</source>
        <translation type="unfinished">Tendrix</translation>
    </message>
    <message>
        <source>Möchten Sie für Bietertextergänzungen ohne explizite Angaben
die Vorgaben der Vergabestelle akzeptieren?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_TextEditPane</name>
    <message>
        <source>Langtext</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kommentar</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Textergaenzung</name>
    <message>
        <source>Textergänzung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bietertextergänzung 1/2  (KNR: 61)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vorherige</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vorherige und Übernahme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nächste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nächste und Übernahme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fertig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation type="unfinished">Cancel</translation>
    </message>
    <message>
        <source>Bietertextergänzung %1/%2  (KNR:%3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Um einen Ausschluss Ihres Angebotes wegen Unvollständigkeit 
von Produktangaben zu vermeiden, geben Sie bitte immer das 
Fabrikat (Herstellerangabe und genaue Typenbezeichnung) auch 
dann an, wenn Sie das vorgegebene Fabrikat anbieten wollen. 

Möchten Sie keine Bieterangabe machen?
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ja</source>
        <translation type="unfinished">Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation type="unfinished">No</translation>
    </message>
    <message>
        <source>Die Sonderzeichen &apos; und [ oder ] sind in Textergänzungen nicht zulässig.
Löschen Sie diese Sonderzeichen.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Toolbar</name>
    <message>
        <source>Neue Datei</source>
        <translation>New file</translation>
    </message>
    <message>
        <source>Angebotsdatei öffnen</source>
        <translation>Open bid file</translation>
    </message>
    <message>
        <source>Angebotsdatei speichern</source>
        <translation>Save bid file</translation>
    </message>
    <message>
        <source>Angebotsdatei exportieren</source>
        <translation>Export bid file</translation>
    </message>
    <message>
        <source>Angebotsdatei importieren</source>
        <translation>Import bid file</translation>
    </message>
    <message>
        <source>Textsuche</source>
        <translation>Text search</translation>
    </message>
    <message>
        <source>Erweiterte Suche</source>
        <translation>Advanced search</translation>
    </message>
    <message>
        <source>Einzelansicht</source>
        <translation>Single view</translation>
    </message>
    <message>
        <source>Tabellenansicht</source>
        <translation>Table view</translation>
    </message>
    <message>
        <source>Vollständigkeitsprüfung</source>
        <translation>Completeness check</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Totals</name>
    <message>
        <source>Währung auf EUR gesetzt!</source>
        <translation>Currency set to EUR!</translation>
    </message>
</context>
<context>
    <name>TX_Tree</name>
    <message>
        <source>Navigation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Erw. Pos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Positionsart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Menge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mengeneinheit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Einheitspreis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gesamtbetrag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nur Einh.-Preis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Informationen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Projekt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vergabe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auftraggeber</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bieter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GAEB-Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leistungsverzeichnis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Es sind Bietertextergänzungen in Hinweisen vorhanden!
Diese Bietertextergänzung sind nach GAEB nicht zulässig.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bemerkung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ausführungsbeschreibung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bietertextergänzung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bereich</source>
        <translation type="unfinished">section</translation>
    </message>
    <message>
        <source>Hinweis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zuschlagsposition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unterbeschreibung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Entfällt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grundbereich</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grundposition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alternativbereich</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alternativposition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preisanteile</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TX_Vergabe</name>
    <message>
        <source>Offenes Verfahren</source>
        <translation>Open procedure</translation>
    </message>
    <message>
        <source>Nichtoffenes Verfahren</source>
        <translation>Restricted procedure</translation>
    </message>
    <message>
        <source>Verhandlungsverfahren</source>
        <translation>Negotiated procedure</translation>
    </message>
    <message>
        <source>Öffentliche Ausschreibung</source>
        <translation>Public invitation to tender</translation>
    </message>
    <message>
        <source>Beschränkte Ausschreibung</source>
        <translation>Restricted invitation to tender</translation>
    </message>
    <message>
        <source>Freihändige Vergabe</source>
        <translation>Direct award</translation>
    </message>
    <message>
        <source>Intern. NATO - Ausschreibung</source>
        <translation>Intern. NATO invitation to tender</translation>
    </message>
    <message>
        <source>Unbekanntes Verfahren</source>
        <translation>Unknown procedure</translation>
    </message>
    <message>
        <source>Vergabe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vergabeart:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Angebotsdatum:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eröffnungstermin:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ende der Zuschlagsfrist:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abgabeort:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ausführungsbeginn:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ausführungsende:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TenDrix</name>
    <message>
        <source>Wollen Sie ihre bisherigen Eingaben speichern?

</source>
        <translation>Do you want to save your entries?

</translation>
    </message>
    <message>
        <source>Soll die Datei &quot;%1&quot; gespeichert werden?

</source>
        <translation>Do you want to save the file &quot;%1&quot;?

</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Anhand der Dateiextension konnte nicht entschieden werden wie die Datei zu behandeln ist.
Bitte öffnen Sie die Datei mit den Funktionen des Tendrixs.</source>
        <translation>The file&apos;s extension does not tell how the file is to be handled.
Please open the file with Tendrix&apos;s own functions.</translation>
    </message>
    <message>
        <source>Tendrix</source>
        <translation type="unfinished">Tendrix</translation>
    </message>
    <message>
        <source>Bitte erfassen Sie zuerst Ihre Firmendaten.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bereich</source>
        <comment>Nominativ</comment>
        <translation type="unfinished">section</translation>
    </message>
    <message>
        <source>LV</source>
        <comment>Nominativ</comment>
        <translation type="unfinished">bill of quantities</translation>
    </message>
    <message>
        <source>Es sind %1 von %2 Positionen ausgefüllt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Die Umsatzsteuer ist %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>eingetragen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nicht eingetragen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Die Angebotsdaten in diesem %1 sind %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vollständig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unvollständig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tendrix - Vollständigkeitsprüfung</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tendrix::TX_MessageBox</name>
    <message>
        <source>Meldungen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
