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
        <translation>General</translation>
    </message>
    <message>
        <source>Allgemeine Informationen</source>
        <translation>General information</translation>
    </message>
    <message>
        <source>Angebotssumme Netto:</source>
        <translation>Net bid total:</translation>
    </message>
    <message>
        <source>Nachlass:</source>
        <translation>Discount:</translation>
    </message>
    <message>
        <source>Angebotssumme Netto nach
Nachlass:</source>
        <translation>Net bid total after
discount:</translation>
    </message>
    <message>
        <source>USt.:</source>
        <translation>VAT:</translation>
    </message>
    <message>
        <source>Angebotssumme Brutto:</source>
        <translation>Gross bid total:</translation>
    </message>
    <message>
        <source>Währung:</source>
        <translation>Currency:</translation>
    </message>
    <message>
        <source>GAEB-Version</source>
        <translation>GAEB version</translation>
    </message>
    <message>
        <source>Es sind %d von %d Positionen ausgefüllt.<byte value="xd"/>
Mwst ist19%<byte value="xd"/>
[Das Angebot ist (un)vollständig.]</source>
        <translation>%d of %d items are filled in.<byte value="xd"/>
VAT is19%<byte value="xd"/>
[The bid is (in)complete.]</translation>
    </message>
    <message>
        <source>Die Umsatzsteuer ist nicht eingetragen.</source>
        <translation>The VAT is not entered.</translation>
    </message>
    <message>
        <source>Die Umsatzsteuer beträgt %1%%.</source>
        <translation>The VAT is %1%%.</translation>
    </message>
    <message>
        <source>Es sind %1 von %2 Positionen ausgefüllt.</source>
        <translation>%1 of %2 items are filled in.</translation>
    </message>
    <message>
        <source>Das Angebot ist %1.</source>
        <translation>The bid is %1.</translation>
    </message>
    <message>
        <source>vollständig</source>
        <translation>complete</translation>
    </message>
    <message>
        <source>unvollständig</source>
        <translation>incomplete</translation>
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
        <translation>Client</translation>
    </message>
</context>
<context>
    <name>TX_Bereich</name>
    <message>
        <source>Bereich</source>
        <translation>Section</translation>
    </message>
    <message>
        <source>Ordnungszahl</source>
        <translation>Ordinal number</translation>
    </message>
    <message>
        <source>OZ des Bereiches</source>
        <translation>Ordinal number of the section</translation>
    </message>
    <message>
        <source>Zeigt die OZ des Bereiches an.</source>
        <translation>Shows the ordinal number of the section.</translation>
    </message>
    <message>
        <source>Bezeichnung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Summe</source>
        <translation>Sum</translation>
    </message>
    <message>
        <source>Korrektur</source>
        <translation>Correction</translation>
    </message>
    <message>
        <source>Prozentual</source>
        <translation>Percentage</translation>
    </message>
    <message>
        <source>Absolut</source>
        <translation>Absolute</translation>
    </message>
    <message>
        <source>Gesamtbetrag nach Korrektur</source>
        <translation>Total after correction</translation>
    </message>
    <message>
        <source>Verrechnung mit EP</source>
        <translation>Offset against unit prices</translation>
    </message>
    <message>
        <source>Pauschalsumme</source>
        <translation>Lump sum</translation>
    </message>
    <message>
        <source>Für dieses Los wird nicht geboten</source>
        <translation>No bid is made for this lot</translation>
    </message>
    <message>
        <source>USt </source>
        <translation>VAT </translation>
    </message>
    <message>
        <source>Gesamtbetrag Brutto</source>
        <translation>Gross total</translation>
    </message>
    <message>
        <source>Los</source>
        <translation>Lot</translation>
    </message>
    <message>
        <source>Sie haben eine Korrektur des Preises eingeben und nicht mit den Einheitspreisen verrechnet.
Sie können den Korrekturwert entweder mit den Einheitspreisen verrechnen oder verwerfen.
</source>
        <translation>You have entered a price correction without offsetting it against the unit prices.
You can either offset the correction against the unit prices or discard it.
</translation>
    </message>
    <message>
        <source>Verrechnen</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Sie haben einen negativen Nachlaß eingetragen. Dieser wird vom Programm als Zuschlag gewertet.
Wenn Sie einen Nachlaß erfassen möchten, dann tragen Sie diesen ohne Minuszeichen ein.</source>
        <translation>You have entered a negative discount. The program treats it as a surcharge.
If you want to enter a discount, enter it without a minus sign.</translation>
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
        <translation>Bidder</translation>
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
        <source>Übernahme aus den Einstellungen</source>
        <translation>Copy from the settings</translation>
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
        <translation>D83 Open the tender file</translation>
    </message>
    <message>
        <source>D84 Öffnen der Angebotsdatei</source>
        <translation>D84 Open the bid file</translation>
    </message>
    <message>
        <source>Tendrix</source>
        <translation>Tendrix</translation>
    </message>
    <message>
        <source>Tendrix Export</source>
        <translation>Tendrix export</translation>
    </message>
    <message>
        <source>Bereich: </source>
        <translation>Section: </translation>
    </message>
    <message>
        <source>LV: </source>
        <translation>BoQ: </translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Exportiere GAEB Datei</source>
        <translation>Exporting GAEB file</translation>
    </message>
    <message>
        <source>Die Position OZ=&apos;%1&apos; enthält einen Bezug,
der in der zu exportierenden Datei nicht mehr existiert.

Soll der Export durchgeführt werden?</source>
        <translation>The item with ordinal number &apos;%1&apos; holds a reference
that no longer exists in the file to be exported.

Do you want to export anyway?</translation>
    </message>
    <message>
        <source>Auswertung der Speicherung</source>
        <translation>Result of saving</translation>
    </message>
    <message>
        <source>Der Export wurde nicht durchgeführt.</source>
        <translation>The export was not carried out.</translation>
    </message>
    <message>
        <source>alle DA84 (*.d84 *.p84 *.x84)</source>
        <translation>all DA84 (*.d84 *.p84 *.x84)</translation>
    </message>
    <message>
        <source>alle (*.*)</source>
        <translation>all (*.*)</translation>
    </message>
    <message>
        <source>DA84-Angebotsdatei importieren</source>
        <translation>Import DA84 bid file</translation>
    </message>
    <message>
        <source>Lesen der GAEB XML Datei</source>
        <translation>Reading the GAEB XML file</translation>
    </message>
    <message>
        <source>Laden der GAEB Datei</source>
        <translation>Loading the GAEB file</translation>
    </message>
    <message>
        <source>Auswertung der D84 Datei</source>
        <translation>Evaluation of the D84 file</translation>
    </message>
    <message>
        <source>Auswertung der Datenübernahme</source>
        <translation>Evaluation of the data transfer</translation>
    </message>
    <message>
        <source>Der Import wurde durchgeführt.</source>
        <translation>The import was carried out.</translation>
    </message>
    <message>
        <source>Der Import wurde abgebrochen.</source>
        <translation>The import was cancelled.</translation>
    </message>
    <message>
        <source>Die Umsatzsteuer ist nicht eingetragen!</source>
        <translation>The VAT is not entered!</translation>
    </message>
    <message>
        <source>Bieterdaten wurden aus den Einstellungen übernommen.</source>
        <translation>Bidder data were taken over from the settings.</translation>
    </message>
    <message>
        <source>Der Import wurde nicht durchgeführt.</source>
        <translation>The import was not carried out.</translation>
    </message>
    <message>
        <source>Die Datei %1 kann nicht gelesen werden.</source>
        <translation>The file %1 cannot be read.</translation>
    </message>
    <message>
        <source>Protokoll</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Überprüfen der GAEB Datei</source>
        <translation>Checking the GAEB file</translation>
    </message>
    <message>
        <source>Überprüfen der GAEB Dateien</source>
        <translation>Checking the GAEB files</translation>
    </message>
    <message>
        <source>Transfer der GAEB Inhalte</source>
        <translation>Transferring the GAEB contents</translation>
    </message>
    <message>
        <source>Auswertung der X83 Datei</source>
        <translation>Evaluation of the X83 file</translation>
    </message>
    <message>
        <source>Auswertung der X84 Datei</source>
        <translation>Evaluation of the X84 file</translation>
    </message>
    <message>
        <source>Auswertung der D83 Datei</source>
        <translation>Evaluation of the D83 file</translation>
    </message>
    <message>
        <source>Es wurde die Datei %1 gefunden und geladen.
Die D84 Datei %2 ist nicht vorhanden.
Soll sie angelegt werden?

</source>
        <translation>The file %1 was found and loaded.
The D84 file %2 does not exist.
Do you want to create it?

</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Speichere GAEB Datei</source>
        <translation>Saving GAEB file</translation>
    </message>
    <message>
        <source>Fataler Fehler beim Speichern!</source>
        <translation>Fatal error while saving!</translation>
    </message>
    <message>
        <source>Die Speicherung wurde nicht durchgeführt.</source>
        <translation>The file was not saved.</translation>
    </message>
    <message>
        <source>D84 Angebotsabgabe speichern unter</source>
        <translation>Save D84 bid submission as</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>GAEB90 D83 Angebotsaufforderung exportieren</source>
        <translation>Export GAEB90 D83 invitation to bid</translation>
    </message>
    <message>
        <source>GAEB90 D84 Angebotsabgabe exportieren</source>
        <translation>Export GAEB90 D84 bid submission</translation>
    </message>
    <message>
        <source>GAEB2000 D83 Angebotsaufforderung exportieren</source>
        <translation>Export GAEB2000 D83 invitation to bid</translation>
    </message>
    <message>
        <source>GAEB2000 D84 Angebotsabgabe exportieren</source>
        <translation>Export GAEB2000 D84 bid submission</translation>
    </message>
    <message>
        <source>GAEB DA XML 3.1 D83 Angebotsaufforderung exportieren</source>
        <translation>Export GAEB DA XML 3.1 D83 invitation to bid</translation>
    </message>
    <message>
        <source>GAEB DA XML 3.1 D84 Angebotsabgabe exportieren</source>
        <translation>Export GAEB DA XML 3.1 D84 bid submission</translation>
    </message>
    <message>
        <source>CSV Format exportieren</source>
        <translation>Export CSV format</translation>
    </message>
    <message>
        <source>Die Datei &apos;%1&apos; kann nicht geschrieben werden: %2</source>
        <translation>The file &apos;%1&apos; cannot be written: %2</translation>
    </message>
    <message>
        <source>Zeile=&quot;%1&quot; Spalte=&quot;%2&quot;</source>
        <translation>Line=&quot;%1&quot; Column=&quot;%2&quot;</translation>
    </message>
    <message>
        <source>GAEB_FEHLER:</source>
        <translation>GAEB_ERROR:</translation>
    </message>
    <message>
        <source>GAEB_WARNUNG:</source>
        <translation>GAEB_WARNING:</translation>
    </message>
    <message>
        <source>GAEB_HINWEIS:</source>
        <translation>GAEB_HINT:</translation>
    </message>
    <message>
        <source>GAEB_LOGIKWARNUNG:</source>
        <translation>GAEB_LOGIC_WARNING:</translation>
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
        <translation>Bidder settings</translation>
    </message>
    <message>
        <source>Bieter</source>
        <translation>Bidder</translation>
    </message>
    <message>
        <source>Geben Sie hier Ihre Adressdaten ein. Diese Daten werden bei einer neuen Ausschreibung automatisch in die GAEB-Datei eingetragen (soweit dieses möglich ist).</source>
        <translation>Enter your address details here. For a new tender they are entered into the GAEB file automatically (as far as possible).</translation>
    </message>
</context>
<context>
    <name>TX_ErwSuche</name>
    <message>
        <source>Erweiterte Suche</source>
        <translation>Advanced search</translation>
    </message>
    <message>
        <source>Suche nach:</source>
        <translation>Search for:</translation>
    </message>
    <message>
        <source>Unvollständigen Positionen</source>
        <translation>Incomplete items</translation>
    </message>
    <message>
        <source>Bedarfspositionen</source>
        <translation>Provisional items</translation>
    </message>
    <message>
        <source>Zuschlagspositionen</source>
        <translation>Surcharge items</translation>
    </message>
    <message>
        <source>Stundenlohnarbeiten</source>
        <translation>Daywork</translation>
    </message>
    <message>
        <source>Grund- und Alternativpositionen</source>
        <translation>Base and alternative items</translation>
    </message>
    <message>
        <source>Bietertextergänzungen</source>
        <translation>Bidder text complements</translation>
    </message>
    <message>
        <source>Nur markierten Bereich durchsuchen</source>
        <translation>Search the marked section only</translation>
    </message>
    <message>
        <source>Rückwärts suchen</source>
        <translation>Search backwards</translation>
    </message>
    <message>
        <source>&amp;Suche</source>
        <translation>&amp;Find</translation>
    </message>
    <message>
        <source>&amp;Weitersuchen</source>
        <translation>Find &amp;next</translation>
    </message>
    <message>
        <source>Alt+F3</source>
        <translation>Alt+F3</translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Alt+A</source>
        <translation>Alt+C</translation>
    </message>
    <message>
        <source>Tendrix - Erweiterte Suche</source>
        <translation>Tendrix - Advanced search</translation>
    </message>
    <message>
        <source>Die angegebene Eigenschaft wurde nicht gefunden.</source>
        <translation>The property given was not found.</translation>
    </message>
</context>
<context>
    <name>TX_Export</name>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Export GAEB-Datei</source>
        <translation>Export GAEB file</translation>
    </message>
    <message>
        <source>DA83 im Format GAEB 90 (Angebotsaufforderung)</source>
        <translation>DA83 in GAEB 90 format (invitation to bid)</translation>
    </message>
    <message>
        <source>DA83 im Format GAEB 2000 (Angebotsaufforderung)</source>
        <translation>DA83 in GAEB 2000 format (invitation to bid)</translation>
    </message>
    <message>
        <source>DA83 im Format GAEB DA XML 3.1 (Angebotsaufforderung)</source>
        <translation>DA83 in GAEB DA XML 3.1 format (invitation to bid)</translation>
    </message>
    <message>
        <source>DA84 im Format GAEB 90 (Angebotsabgabe)</source>
        <translation>DA84 in GAEB 90 format (bid submission)</translation>
    </message>
    <message>
        <source>DA84 im Format GAEB 2000 (Angebotsabgabe)</source>
        <translation>DA84 in GAEB 2000 format (bid submission)</translation>
    </message>
    <message>
        <source>DA84 im Format GAEB DA XML 3.1 (Angebotsabgabe)</source>
        <translation>DA84 in GAEB DA XML 3.1 format (bid submission)</translation>
    </message>
    <message>
        <source>CSV Format</source>
        <translation>CSV format</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>&amp;Export</translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
<context>
    <name>TX_GAEB_Datei</name>
    <message>
        <source>GAEB-Datei</source>
        <translation>GAEB file</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Datenart:</source>
        <translation>Data type:</translation>
    </message>
    <message>
        <source>Version GAEB 2000:</source>
        <translation>Version GAEB 2000:</translation>
    </message>
    <message>
        <source>Versionsmonat GAEB 2000:</source>
        <translation>Version month GAEB 2000:</translation>
    </message>
    <message>
        <source>Versionsjahr GAEB 2000:</source>
        <translation>Version year GAEB 2000:</translation>
    </message>
    <message>
        <source>Version GAEB 2000 XML:</source>
        <translation>Version GAEB 2000 XML:</translation>
    </message>
    <message>
        <source>Versionsmonat GAEB 2000 XML:</source>
        <translation>Version month GAEB 2000 XML:</translation>
    </message>
    <message>
        <source>Versionsjahr GAEB 2000 XML:</source>
        <translation>Version year GAEB 2000 XML:</translation>
    </message>
</context>
<context>
    <name>TX_LV</name>
    <message>
        <source>LV</source>
        <translation>BoQ</translation>
    </message>
    <message>
        <source>Leistungsverzeichnis</source>
        <translation>Bill of quantities</translation>
    </message>
    <message>
        <source>LV-Name/Nr.</source>
        <translation>BoQ name/no.</translation>
    </message>
    <message>
        <source>Bezeichnung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Preisanteile</source>
        <translation>Price components</translation>
    </message>
    <message>
        <source>EP-Anteil %1:</source>
        <translation>Unit price component %1:</translation>
    </message>
    <message>
        <source>Zeiteinheit</source>
        <translation>Time unit</translation>
    </message>
    <message>
        <source>Summe</source>
        <translation>Sum</translation>
    </message>
    <message>
        <source>Nachlass</source>
        <translation>Discount</translation>
    </message>
    <message>
        <source>Prozentual</source>
        <translation>Percentage</translation>
    </message>
    <message>
        <source>Absolut</source>
        <translation>Absolute</translation>
    </message>
    <message>
        <source>Gesamtbetrag nach Nachlass</source>
        <translation>Total after discount</translation>
    </message>
    <message>
        <source>Pauschalsumme</source>
        <translation>Lump sum</translation>
    </message>
    <message>
        <source>Verrechnung mit EP</source>
        <translation>Offset against unit prices</translation>
    </message>
    <message>
        <source>USt </source>
        <translation>VAT </translation>
    </message>
    <message>
        <source>USt Betrag</source>
        <translation>VAT amount</translation>
    </message>
    <message>
        <source>Gesamtbetrag Brutto</source>
        <translation>Gross total</translation>
    </message>
    <message>
        <source>Bearbeitungsstand</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Es sind bei &lt;b&gt;%1&lt;/b&gt; von &lt;b&gt;%2&lt;/b&gt; Positionen Einheitspreise ausgefüllt.</source>
        <translation>Unit prices are filled in for &lt;b&gt;%1&lt;/b&gt; of &lt;b&gt;%2&lt;/b&gt; items.</translation>
    </message>
    <message>
        <source>Es sind &lt;b&gt;%1&lt;/b&gt; von &lt;b&gt;%2&lt;/b&gt; Textergänzungen ausgefüllt.</source>
        <translation>&lt;b&gt;%1&lt;/b&gt; of &lt;b&gt;%2&lt;/b&gt; text complements are filled in.</translation>
    </message>
    <message>
        <source>Bei &lt;b&gt;%1&lt;/b&gt; von &lt;b&gt;%2&lt;/b&gt; Textergänzungen wurde &lt;b&gt;keine Angabe&lt;/b&gt; gemacht.</source>
        <translation>For &lt;b&gt;%1&lt;/b&gt; of &lt;b&gt;%2&lt;/b&gt; text complements &lt;b&gt;no entry&lt;/b&gt; was made.</translation>
    </message>
    <message>
        <source>Sie haben einen negativen Nachlaß eingetragen. Dieser wird vom Programm als Zuschlag gewertet.
Wenn Sie einen Nachlaß erfassen möchten, dann tragen Sie diesen ohne Minuszeichen ein.</source>
        <translation>You have entered a negative discount. The program treats it as a surcharge.
If you want to enter a discount, enter it without a minus sign.</translation>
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
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Neu...</source>
        <translation>&amp;New...</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <comment>File-&gt;Open 83...</comment>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>&amp;Öffnen...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <comment>File-&gt;Open 84...</comment>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>&amp;Speichern</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <comment>File-&gt;Save</comment>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Speichern &amp;unter...</source>
        <translation>Save &amp;as...</translation>
    </message>
    <message>
        <source>Ctrl+U</source>
        <comment>File-&gt;Save as...</comment>
        <translation>Ctrl+U</translation>
    </message>
    <message>
        <source>&amp;Export...</source>
        <translation>&amp;Export...</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <comment>File-&gt;Export...</comment>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>&amp;Import...</source>
        <translation>&amp;Import...</translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <comment>File-&gt;Import...</comment>
        <translation>Ctrl+I</translation>
    </message>
    <message>
        <source>&amp;Beenden</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <comment>File-&gt;Quit</comment>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;Bearbeiten</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>&amp;Textsuche...</source>
        <translation>&amp;Find text...</translation>
    </message>
    <message>
        <source>F3</source>
        <comment>Edit-&gt;Find text...</comment>
        <translation>F3</translation>
    </message>
    <message>
        <source>&amp;Erweiterte Suche...</source>
        <translation>&amp;Advanced search...</translation>
    </message>
    <message>
        <source>Alt+F3</source>
        <comment>Edit-&gt;Find position...</comment>
        <translation>Alt+F3</translation>
    </message>
    <message>
        <source>Löschen der Bieterangaben</source>
        <translation>Delete the bidder&apos;s entries</translation>
    </message>
    <message>
        <source>F6</source>
        <comment>Edit-&gt;Clear</comment>
        <translation>F6</translation>
    </message>
    <message>
        <source>&amp;Ansicht</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>&amp;Aktualisieren</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>F5</source>
        <comment>View-&gt;Refresh</comment>
        <translation>F5</translation>
    </message>
    <message>
        <source>&amp;Einzelansicht</source>
        <translation>&amp;Single view</translation>
    </message>
    <message>
        <source>F8</source>
        <comment>View-&gt;Detail view</comment>
        <translation>F8</translation>
    </message>
    <message>
        <source>&amp;Tabellenansicht</source>
        <translation>&amp;Table view</translation>
    </message>
    <message>
        <source>F7</source>
        <comment>View-&gt;Table view</comment>
        <translation>F7</translation>
    </message>
    <message>
        <source>&amp;Extras</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>&amp;Vollständigkeitsprüfung</source>
        <translation>&amp;Completeness check</translation>
    </message>
    <message>
        <source>Alt+F7</source>
        <comment>Tools-&gt;Check</comment>
        <translation>Alt+F7</translation>
    </message>
    <message>
        <source>&amp;Null ist Leer</source>
        <translation>&amp;Zero is empty</translation>
    </message>
    <message>
        <source>Alt+Z</source>
        <comment>Tools-&gt;Zero is empty</comment>
        <translation>Alt+Z</translation>
    </message>
    <message>
        <source>&amp;Einstellungen...</source>
        <translation>&amp;Settings...</translation>
    </message>
    <message>
        <source>Alt+F8</source>
        <comment>Tools-&gt;Options...</comment>
        <translation>Alt+F8</translation>
    </message>
    <message>
        <source>&amp;Hilfe</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Hilfethemen</source>
        <translation>&amp;Help topics</translation>
    </message>
    <message>
        <source>F1</source>
        <comment>Help-&gt;Manual</comment>
        <translation>F1</translation>
    </message>
    <message>
        <source>Tendrix</source>
        <translation>Tendrix</translation>
    </message>
    <message>
        <source>Einheitspreise und Textergänzungen sollen gelöscht werden.
Wollen Sie wirklich alle Bietereingaben dieses LVs löschen?</source>
        <translation>Unit prices and text complements are to be deleted.
Do you really want to delete all bidder entries of this bill of quantities?</translation>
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
        <source>Die Hilfe konnte nicht gestartet werden.</source>
        <translation>The help could not be started.</translation>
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
        <translation>Commissioned</translation>
    </message>
    <message>
        <source>Zurückgestellt</source>
        <translation>Deferred</translation>
    </message>
    <message>
        <source>Entfällt</source>
        <translation>Omitted</translation>
    </message>
    <message>
        <source>Stundenlohnarbeiten</source>
        <translation>Daywork</translation>
    </message>
    <message>
        <source>Schwerpunktposition</source>
        <translation>Key item</translation>
    </message>
    <message>
        <source>zu bezuschlagen</source>
        <translation>subject to surcharge</translation>
    </message>
    <message>
        <source>EP-Aufgliederung</source>
        <translation>Unit price breakdown</translation>
    </message>
    <message>
        <source>Nachtragsnummer</source>
        <translation>Change order number</translation>
    </message>
    <message>
        <source>Nachtragsstatus</source>
        <translation>Change order status</translation>
    </message>
    <message>
        <source>BezugsOZ</source>
        <translation>Reference ordinal number</translation>
    </message>
    <message>
        <source>Ausführung gemäß Ausführungsbeschreibung</source>
        <translation>Execution as per execution description</translation>
    </message>
    <message>
        <source>Freie Menge</source>
        <translation>Free quantity</translation>
    </message>
    <message>
        <source>Leitbeschreibung</source>
        <translation>Lead description</translation>
    </message>
    <message>
        <source>Teilmenge</source>
        <translation>Partial quantity</translation>
    </message>
    <message>
        <source>Teilmengenzuordnung</source>
        <translation>Partial quantity assignment</translation>
    </message>
    <message>
        <source>Zuordnung</source>
        <translation>Assignment</translation>
    </message>
    <message>
        <source>Grundausführung</source>
        <translation>Base version</translation>
    </message>
    <message>
        <source>Wahlausführung zu Grundausführung</source>
        <translation>Alternative version of the base version</translation>
    </message>
    <message>
        <source>Bedarfsposition ohne Gesamtbetrag</source>
        <translation>Provisional item without total</translation>
    </message>
    <message>
        <source>Bedarfsposition mit Gesamtbetrag</source>
        <translation>Provisional item with total</translation>
    </message>
    <message>
        <source>Grundposition</source>
        <translation>Base item</translation>
    </message>
    <message>
        <source>Alternativposition</source>
        <translation>Alternative item</translation>
    </message>
    <message>
        <source>Bezugsbeschreibung</source>
        <translation>Reference description</translation>
    </message>
    <message>
        <source>Wiederholungsbeschreibung</source>
        <translation>Repeat description</translation>
    </message>
    <message>
        <source>Normalposition</source>
        <translation>Normal item</translation>
    </message>
    <message>
        <source>Bedarfszuschlagsposition ohne Gesamtbetrag</source>
        <translation>Provisional surcharge item without total</translation>
    </message>
    <message>
        <source>Bedarfszuschlagsposition mit Gesamtbetrag</source>
        <translation>Provisional surcharge item with total</translation>
    </message>
    <message>
        <source>Grundzuschlagsposition</source>
        <translation>Base surcharge item</translation>
    </message>
    <message>
        <source>Alternativzuschlagsposition</source>
        <translation>Alternative surcharge item</translation>
    </message>
    <message>
        <source>Zuschlagsposition</source>
        <translation>Surcharge item</translation>
    </message>
    <message>
        <source>Abschnittszuschlag, alle davorstehenden bis nächster Abschnittszuschlag</source>
        <translation>Section surcharge, all preceding items up to the next section surcharge</translation>
    </message>
    <message>
        <source>Alle zu bezuschlagenden Positionen bis nächster Zuschlag</source>
        <translation>All items subject to surcharge up to the next surcharge</translation>
    </message>
    <message>
        <source>Zuschlag auf alle aufgeführten Positionen</source>
        <translation>Surcharge on all items listed</translation>
    </message>
    <message>
        <source>Gesamt %1 bei %2 Mengenanteil</source>
        <translation>Total %1 at %2 quantity share</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>Pos.-Nr.</source>
        <translation>Item no.</translation>
    </message>
    <message>
        <source>Kurztext</source>
        <translation>Short text</translation>
    </message>
    <message>
        <source>Stunden</source>
        <translation>Hours</translation>
    </message>
    <message>
        <source>Stunden/Einh.</source>
        <translation>Hours/unit</translation>
    </message>
    <message>
        <source>Menge/Einheit</source>
        <translation>Quantity/unit</translation>
    </message>
    <message>
        <source>Stck.</source>
        <translation>pcs.</translation>
    </message>
    <message>
        <source>Preisanteile</source>
        <translation>Price components</translation>
    </message>
    <message>
        <source>Gesamtbetrag</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>Verrechnung mit EP</source>
        <translation>Offset against unit prices</translation>
    </message>
    <message>
        <source>Gesamtbetrag nach Korrektur</source>
        <translation>Total after correction</translation>
    </message>
    <message>
        <source>Korrektur</source>
        <translation>Correction</translation>
    </message>
    <message>
        <source>Einheitspreis</source>
        <translation>Unit price</translation>
    </message>
    <message>
        <source>Positionsinfo</source>
        <translation>Item info</translation>
    </message>
    <message>
        <source>Bemerkung</source>
        <translation>Remark</translation>
    </message>
    <message>
        <source>Hinweis</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Ausführungsbeschreibung</source>
        <translation>Execution description</translation>
    </message>
    <message>
        <source>Nur Einh.-Preis</source>
        <translation>Unit price only</translation>
    </message>
    <message>
        <source>GB der Positionen</source>
        <translation>Total of the items</translation>
    </message>
    <message>
        <source>Zuschlag</source>
        <translation>Surcharge</translation>
    </message>
    <message>
        <source>Unterbeschreibung</source>
        <translation>Sub-description</translation>
    </message>
    <message>
        <source>Tendrix</source>
        <translation>Tendrix</translation>
    </message>
    <message>
        <source>Sie haben eine Korrektur des Preises eingeben und nicht mit den Einheitspreisen verrechnet.
Sie können den Korrekturwert entweder mit den Einheitspreisen verrechnen oder verwerfen.
</source>
        <translation>You have entered a price correction without offsetting it against the unit prices.
You can either offset the correction against the unit prices or discard it.
</translation>
    </message>
    <message>
        <source>Verrechnen</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>EP-Anteile verwerfen?</source>
        <translation>Discard the unit price components?</translation>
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
        <source>Sie haben einen negativen Zuschlag eingetragen. Dieser wird vom Programm als Nachlaß gewertet.
Wenn Sie einen Zuschlag erfassen möchten, dann tragen Sie diesen ohne Minuszeichen ein.</source>
        <translation>You have entered a negative surcharge. The program treats it as a discount.
If you want to enter a surcharge, enter it without a minus sign.</translation>
    </message>
    <message>
        <source>Sie haben einen negativen Nachlaß eingetragen. Dieser wird vom Programm als Zuschlag gewertet.
Wenn Sie einen Nachlaß erfassen möchten, dann tragen Sie diesen ohne Minuszeichen ein.</source>
        <translation>You have entered a negative discount. The program treats it as a surcharge.
If you want to enter a discount, enter it without a minus sign.</translation>
    </message>
    <message>
        <source>Lohn :</source>
        <translation>Wages :</translation>
    </message>
    <message>
        <source>Material :</source>
        <translation>Material :</translation>
    </message>
    <message>
        <source>Anteil 3 :</source>
        <translation>Component 3 :</translation>
    </message>
    <message>
        <source>Anteil 4 :</source>
        <translation>Component 4 :</translation>
    </message>
    <message>
        <source>Anteil 5 :</source>
        <translation>Component 5 :</translation>
    </message>
    <message>
        <source>Anteil 6 :</source>
        <translation>Component 6 :</translation>
    </message>
</context>
<context>
    <name>TX_Projekt</name>
    <message>
        <source>Projekt</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Projektname:</source>
        <translation>Project name:</translation>
    </message>
    <message>
        <source>Bezeichnung:</source>
        <translation>Title:</translation>
    </message>
    <message>
        <source>Beschreibung:</source>
        <translation>Description:</translation>
    </message>
</context>
<context>
    <name>TX_Suche</name>
    <message>
        <source>Textsuche</source>
        <translation>Text search</translation>
    </message>
    <message>
        <source>Suchtext:</source>
        <translation>Search text:</translation>
    </message>
    <message>
        <source>Nur markierten Bereich durchsuchen</source>
        <translation>Search the marked section only</translation>
    </message>
    <message>
        <source>Groß-/Kleinschreibung berücksichtigen</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>Ganzes Wort suchen</source>
        <translation>Whole words only</translation>
    </message>
    <message>
        <source>Rückwärts suchen</source>
        <translation>Search backwards</translation>
    </message>
    <message>
        <source>&amp;Suche</source>
        <translation>&amp;Find</translation>
    </message>
    <message>
        <source>F</source>
        <translation>F</translation>
    </message>
    <message>
        <source>&amp;Weitersuchen</source>
        <translation>Find &amp;next</translation>
    </message>
    <message>
        <source>F3</source>
        <translation>F3</translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Alt+A</source>
        <translation>Alt+C</translation>
    </message>
    <message>
        <source>Tendrix - Textsuche</source>
        <translation>Tendrix - Text search</translation>
    </message>
    <message>
        <source>Der angegebene Text wurde nicht gefunden.</source>
        <translation>The text given was not found.</translation>
    </message>
</context>
<context>
    <name>TX_Summe</name>
    <message>
        <source>Bezeichnung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Gesamtbetrag</source>
        <translation>Total</translation>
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
        <translation>Tendrix</translation>
    </message>
    <message>
        <source>Möchten Sie für Bietertextergänzungen ohne explizite Angaben
die Vorgaben der Vergabestelle akzeptieren?</source>
        <translation>Do you want to accept the awarding authority&apos;s defaults for bidder text complements
without explicit entries?</translation>
    </message>
</context>
<context>
    <name>TX_TextEditPane</name>
    <message>
        <source>Langtext</source>
        <translation>Long text</translation>
    </message>
    <message>
        <source>Kommentar</source>
        <translation>Comment</translation>
    </message>
</context>
<context>
    <name>TX_Textergaenzung</name>
    <message>
        <source>Textergänzung</source>
        <translation>Text complement</translation>
    </message>
    <message>
        <source>Bietertextergänzung 1/2  (KNR: 61)</source>
        <translation>Bidder text complement 1/2  (ID no.: 61)</translation>
    </message>
    <message>
        <source>Vorherige</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Vorherige und Übernahme</source>
        <translation>Previous and apply</translation>
    </message>
    <message>
        <source>Nächste</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Nächste und Übernahme</source>
        <translation>Next and apply</translation>
    </message>
    <message>
        <source>Fertig</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Bietertextergänzung %1/%2  (KNR:%3)</source>
        <translation>Bidder text complement %1/%2  (ID no.:%3)</translation>
    </message>
    <message>
        <source>Um einen Ausschluss Ihres Angebotes wegen Unvollständigkeit 
von Produktangaben zu vermeiden, geben Sie bitte immer das 
Fabrikat (Herstellerangabe und genaue Typenbezeichnung) auch 
dann an, wenn Sie das vorgegebene Fabrikat anbieten wollen. 

Möchten Sie keine Bieterangabe machen?
</source>
        <translation>To avoid your bid being excluded for incomplete product details, 
please always state the 
make (manufacturer and exact type designation), even 
if you intend to offer the specified make. 

Do you want to make no bidder entry?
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
        <source>Die Sonderzeichen &apos; und [ oder ] sind in Textergänzungen nicht zulässig.
Löschen Sie diese Sonderzeichen.</source>
        <translation>The special characters &apos; and [ or ] are not allowed in text complements.
Delete these special characters.</translation>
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
        <translation>Toolbar</translation>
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
        <translation>Navigation</translation>
    </message>
    <message>
        <source>Erw. Pos</source>
        <translation>Ext. item</translation>
    </message>
    <message>
        <source>Positionsart</source>
        <translation>Item type</translation>
    </message>
    <message>
        <source>Menge</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>Mengeneinheit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Einheitspreis</source>
        <translation>Unit price</translation>
    </message>
    <message>
        <source>Gesamtbetrag</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>Nur Einh.-Preis</source>
        <translation>Unit price only</translation>
    </message>
    <message>
        <source>Informationen</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Projekt</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Vergabe</source>
        <translation>Award</translation>
    </message>
    <message>
        <source>Auftraggeber</source>
        <translation>Client</translation>
    </message>
    <message>
        <source>Bieter</source>
        <translation>Bidder</translation>
    </message>
    <message>
        <source>GAEB-Datei</source>
        <translation>GAEB file</translation>
    </message>
    <message>
        <source>Leistungsverzeichnis</source>
        <translation>Bill of quantities</translation>
    </message>
    <message>
        <source>Es sind Bietertextergänzungen in Hinweisen vorhanden!
Diese Bietertextergänzung sind nach GAEB nicht zulässig.</source>
        <translation>There are bidder text complements in notes!
These bidder text complements are not allowed by GAEB.</translation>
    </message>
    <message>
        <source>Bemerkung</source>
        <translation>Remark</translation>
    </message>
    <message>
        <source>Ausführungsbeschreibung</source>
        <translation>Execution description</translation>
    </message>
    <message>
        <source>Bietertextergänzung</source>
        <translation>Bidder text complement</translation>
    </message>
    <message>
        <source>Bereich</source>
        <translation>Section</translation>
    </message>
    <message>
        <source>Hinweis</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>Zuschlagsposition</source>
        <translation>Surcharge item</translation>
    </message>
    <message>
        <source>Unterbeschreibung</source>
        <translation>Sub-description</translation>
    </message>
    <message>
        <source>Entfällt</source>
        <translation>Omitted</translation>
    </message>
    <message>
        <source>Grundbereich</source>
        <translation>Base section</translation>
    </message>
    <message>
        <source>Grundposition</source>
        <translation>Base item</translation>
    </message>
    <message>
        <source>Alternativbereich</source>
        <translation>Alternative section</translation>
    </message>
    <message>
        <source>Alternativposition</source>
        <translation>Alternative item</translation>
    </message>
    <message>
        <source>Preisanteile</source>
        <translation>Price components</translation>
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
        <translation>Award</translation>
    </message>
    <message>
        <source>Vergabeart:</source>
        <translation>Award procedure:</translation>
    </message>
    <message>
        <source>Angebotsdatum:</source>
        <translation>Bid date:</translation>
    </message>
    <message>
        <source>Eröffnungstermin:</source>
        <translation>Bid opening date:</translation>
    </message>
    <message>
        <source>Ende der Zuschlagsfrist:</source>
        <translation>End of the bid validity period:</translation>
    </message>
    <message>
        <source>Abgabeort:</source>
        <translation>Place of submission:</translation>
    </message>
    <message>
        <source>Ausführungsbeginn:</source>
        <translation>Start of execution:</translation>
    </message>
    <message>
        <source>Ausführungsende:</source>
        <translation>End of execution:</translation>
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
        <translation>Tendrix</translation>
    </message>
    <message>
        <source>Bitte erfassen Sie zuerst Ihre Firmendaten.</source>
        <translation>Please enter your company details first.</translation>
    </message>
    <message>
        <source>Bereich</source>
        <comment>Nominativ</comment>
        <translation>section</translation>
    </message>
    <message>
        <source>LV</source>
        <comment>Nominativ</comment>
        <translation>bill of quantities</translation>
    </message>
    <message>
        <source>Es sind %1 von %2 Positionen ausgefüllt.</source>
        <translation>%1 of %2 items are filled in.</translation>
    </message>
    <message>
        <source>Die Umsatzsteuer ist %1.</source>
        <translation>The VAT is %1.</translation>
    </message>
    <message>
        <source>eingetragen</source>
        <translation>entered</translation>
    </message>
    <message>
        <source>nicht eingetragen</source>
        <translation>not entered</translation>
    </message>
    <message>
        <source>Die Angebotsdaten in diesem %1 sind %2.</source>
        <translation>The bid data in this %1 are %2.</translation>
    </message>
    <message>
        <source>vollständig</source>
        <translation>complete</translation>
    </message>
    <message>
        <source>unvollständig</source>
        <translation>incomplete</translation>
    </message>
    <message>
        <source>Tendrix - Vollständigkeitsprüfung</source>
        <translation>Tendrix - Completeness check</translation>
    </message>
</context>
<context>
    <name>tendrix::TX_MessageBox</name>
    <message>
        <source>Meldungen</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
