<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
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
    <name>TX_Totals</name>
    <message>
        <source>Währung auf EUR gesetzt!</source>
        <translation>Currency set to EUR!</translation>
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
</context>
<context>
    <name>TX_Allgemein</name>
    <message>
        <source>Keine Datei geladen.</source>
        <translation>No file loaded.</translation>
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
</context>
</TS>
