<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>BiddingWizard</name>
    <message>
        <source>Step %1 of %2: &lt;b&gt;Integrity&lt;/b&gt;</source>
        <translation>Schritt %1 von %2: &lt;b&gt;Integrität&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;Your tender is being checked for integrity:&lt;/p&gt;
&lt;p&gt;
&amp;nbsp;&amp;nbsp;-&amp;nbsp;Bidding sum&lt;br&gt;
&amp;nbsp;&amp;nbsp;-&amp;nbsp;PDF form fields&lt;br&gt;
&amp;nbsp;&amp;nbsp;-&amp;nbsp;GAEB and Q/A files
&lt;/p&gt;</source>
        <translation>&lt;p&gt;Ihr Angebot wird auf Integrität geprüft:&lt;/p&gt;
&lt;p&gt;
&amp;nbsp;&amp;nbsp;-&amp;nbsp;Angebotssumme&lt;br&gt;
&amp;nbsp;&amp;nbsp;-&amp;nbsp;Felder der PDF-Formulare&lt;br&gt;
&amp;nbsp;&amp;nbsp;-&amp;nbsp;GAEB-Dateien und Fragenkataloge
&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Step %1 of %2: &lt;b&gt;Notice&lt;/b&gt;</source>
        <translation>Schritt %1 von %2: &lt;b&gt;Kenntnisnahme&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;The listed documents are part of the tender, but have not been opened yet.&lt;/p&gt;
&lt;p&gt;It is strongly recommended that you take notice of all documents before you file the tender.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Die aufgeführten Dokumente gehören zu den Vergabeunterlagen, wurden aber noch nicht geöffnet.&lt;/p&gt;
&lt;p&gt;Wir empfehlen dringend, dass Sie alle Dokumente zur Kenntnis nehmen, bevor Sie Ihr Angebot abgeben.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Step %1 of %2: &lt;b&gt;Summary&lt;/b&gt;</source>
        <translation>Schritt %1 von %2: &lt;b&gt;Zusammenfassung&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;This is a summary of the tender you are about to file.&lt;/p&gt;
&lt;p&gt;Both the tender text and documents constitute your offer.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Dies ist eine Zusammenfassung des Angebots, das Sie abgeben wollen.&lt;/p&gt;
&lt;p&gt;Angebotsschreiben und Anlagen bilden zusammen Ihr Angebot.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Step %1 of %2: &lt;b&gt;Signature Type&lt;/b&gt;</source>
        <translation>Schritt %1 von %2: &lt;b&gt;Art der Signatur&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;Choose &lt;i&gt;digital signature&lt;/i&gt; if you want to sign by smartcard.&lt;/p&gt;
&lt;p&gt;Choose &lt;i&gt;cover sheet&lt;/i&gt; if you want to post a signed cover sheet.
You can download the generated cover sheet after your tender has been uploaded.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Wählen Sie &lt;i&gt;Elektronische Signatur&lt;/i&gt;, wenn Sie mit Ihrer Signaturkarte signieren wollen.&lt;/p&gt;
&lt;p&gt;Wählen Sie &lt;i&gt;Mantelbogen&lt;/i&gt;, wenn Sie einen unterschriebenen Mantelbogen per Post senden wollen.
Den erzeugten Mantelbogen können Sie laden, nachdem Ihr Angebot hochgeladen wurde.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Step %1 of %2: &lt;b&gt;Sign&lt;/b&gt;</source>
        <translation>Schritt %1 von %2: &lt;b&gt;Signieren&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;By signing your tender you confirm it as legally binding.&lt;/p&gt;
&lt;p&gt;There must be at least one signature attached to the tender.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Mit der Signatur erklären Sie Ihr Angebot für rechtsverbindlich.&lt;/p&gt;
&lt;p&gt;Das Angebot muss mindestens eine Signatur tragen.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Step %1 of %2: &lt;b&gt;Encrypt&lt;/b&gt;</source>
        <translation>Schritt %1 von %2: &lt;b&gt;Verschlüsseln&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;Encrypt your tender.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Verschlüsseln Sie Ihr Angebot.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Step %1 of %2: &lt;b&gt;Upload&lt;/b&gt;</source>
        <translation>Schritt %1 von %2: &lt;b&gt;Hochladen&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;Upload your tender to the platform.&lt;/p&gt;
&lt;p&gt;You need to give your platform credentials.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Laden Sie Ihr Angebot auf die Vergabeplattform hoch.&lt;/p&gt;
&lt;p&gt;Dazu geben Sie Ihre Anmeldedaten für die Vergabeplattform an.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Step %1 of %2: &lt;b&gt;Finish&lt;/b&gt;</source>
        <translation>Schritt %1 von %2: &lt;b&gt;Abschluss&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;Perform the final steps in the process of filing your tender.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Führen Sie die letzten Schritte der Angebotsabgabe aus.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Ten-mark Bidding Wizard</source>
        <translation>ten-mark Angebotsassistent</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>&amp;Weiter &gt;</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>&amp;Fertigstellen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&lt;b&gt;Check result:&lt;/b&gt;</source>
        <translation>&lt;b&gt;Prüfergebnis:&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Unopened documents:&lt;/b&gt;</source>
        <translation>&lt;b&gt;Nicht geöffnete Dokumente:&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Tender text:&lt;/b&gt;</source>
        <translation>&lt;b&gt;Angebotsschreiben:&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Tender documents (appendix):&lt;/b&gt;</source>
        <translation>&lt;b&gt;Angebotsunterlagen (Anlagen):&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Signature type:</source>
        <translation>Art der Signatur:</translation>
    </message>
    <message>
        <source>&amp;Digital signature</source>
        <translation>&amp;Elektronische Signatur</translation>
    </message>
    <message>
        <source>Co&amp;ver sheet</source>
        <translation>&amp;Mantelbogen</translation>
    </message>
    <message>
        <source>&lt;b&gt;List of Signatures:&lt;/b&gt;</source>
        <translation>&lt;b&gt;Liste der Signaturen:&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&amp;Sign...</source>
        <translation>&amp;Signieren...</translation>
    </message>
    <message>
        <source>Encryption progress:</source>
        <translation>Fortschritt der Verschlüsselung:</translation>
    </message>
    <message>
        <source>&amp;Encrypt</source>
        <translation>&amp;Verschlüsseln</translation>
    </message>
    <message>
        <source>&lt;b&gt;Username:&lt;/b&gt;</source>
        <translation>&lt;b&gt;Benutzername:&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Password:&lt;/b&gt;</source>
        <translation>&lt;b&gt;Kennwort:&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Upload progress:</source>
        <translation>Fortschritt des Hochladens:</translation>
    </message>
    <message>
        <source>&amp;Upload</source>
        <translation>Hoch&amp;laden</translation>
    </message>
    <message>
        <source>&lt;p&gt;Your tender has been filed successfully.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Ihr Angebot wurde erfolgreich abgegeben.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Upload Report</source>
        <translation>Bericht über das Hochladen</translation>
    </message>
    <message>
        <source>Tender ID:</source>
        <translation>Angebotskennung:</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>Dateiname:</translation>
    </message>
    <message>
        <source>File size:</source>
        <translation>Dateigröße:</translation>
    </message>
    <message>
        <source>Uploaded by:</source>
        <translation>Hochgeladen von:</translation>
    </message>
    <message>
        <source>Uploaded on:</source>
        <translation>Hochgeladen am:</translation>
    </message>
    <message>
        <source>Fingerprint (%1):</source>
        <translation>Fingerabdruck (%1):</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Open Receipt</source>
        <translation>&amp;Quittung öffnen</translation>
    </message>
    <message>
        <source>&amp;Open Cover Sheet</source>
        <translation>&amp;Mantelbogen öffnen</translation>
    </message>
    <message>
        <source>Browse to &lt;a href=&quot;%1&quot;&gt;%2&lt;/a&gt;</source>
        <translation>Rufen Sie &lt;a href=&quot;%1&quot;&gt;%2&lt;/a&gt; auf</translation>
    </message>
    <message>
        <source>Log in to the platform</source>
        <translation>Melden Sie sich an der Vergabeplattform an</translation>
    </message>
    <message>
        <source>Select award no. %1</source>
        <translation>Wählen Sie die Vergabe Nr. %1</translation>
    </message>
    <message>
        <source>Select award no. %1 &apos;%2&apos;</source>
        <translation>Wählen Sie die Vergabe Nr. %1 &apos;%2&apos;</translation>
    </message>
    <message>
        <source>Navigate to Bidding/Tender</source>
        <translation>Wechseln Sie zu Angebotsabgabe/Angebot</translation>
    </message>
    <message>
        <source>Upload &lt;a href=&quot;%1&quot;&gt;%2&lt;/a&gt;</source>
        <translation>Laden Sie &lt;a href=&quot;%1&quot;&gt;%2&lt;/a&gt; hoch</translation>
    </message>
    <message>
        <source>In order to submit your bid follow these steps:</source>
        <translation>Um Ihr Angebot abzugeben, gehen Sie so vor:</translation>
    </message>
    <message>
        <source>Upload finished.</source>
        <translation>Hochladen beendet.</translation>
    </message>
    <message>
        <source>Encrypting...</source>
        <translation>Verschlüsselung läuft...</translation>
    </message>
    <message>
        <source>Encryption cancelled!</source>
        <translation>Verschlüsselung abgebrochen!</translation>
    </message>
    <message>
        <source>Encryption failed!</source>
        <translation>Verschlüsselung fehlgeschlagen!</translation>
    </message>
    <message>
        <source>Encryption successful!</source>
        <translation>Verschlüsselung erfolgreich!</translation>
    </message>
    <message>
        <source>%1 MB (%2 Byte)</source>
        <translation>%1 MB (%2 Byte)</translation>
    </message>
    <message>
        <source>Upload cancelled.</source>
        <translation>Hochladen abgebrochen.</translation>
    </message>
    <message>
        <source>Proxy Authentication</source>
        <translation>Anmeldung am Proxyserver</translation>
    </message>
    <message>
        <source>There is a proxy configured on this computer that requires authentication.

Please enter username and password required by the proxy.</source>
        <translation>Auf diesem Computer ist ein Proxyserver eingerichtet, der eine Anmeldung verlangt.

Bitte geben Sie den Benutzernamen und das Kennwort für den Proxyserver ein.</translation>
    </message>
    <message>
        <source>Upload error!</source>
        <translation>Fehler beim Hochladen!</translation>
    </message>
    <message>
        <source>Unknown SOAP error.</source>
        <translation>Unbekannter SOAP-Fehler.</translation>
    </message>
    <message>
        <source>For this tender an offer has already
been committed.</source>
        <translation>Für diese Vergabe wurde bereits ein Angebot
abgegeben.</translation>
    </message>
    <message>
        <source>Do you want to withdraw the committed
offer and commit this one instead?</source>
        <translation>Wollen Sie das abgegebene Angebot
zurückziehen und stattdessen dieses abgeben?</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>Version not up to date.</source>
        <translation>Die Version ist nicht aktuell.</translation>
    </message>
    <message>
        <source>Unknown server error.</source>
        <translation>Unbekannter Serverfehler.</translation>
    </message>
    <message>
        <source>Could not launch help.</source>
        <translation>Die Hilfe konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Cannot open file
%1!</source>
        <translation>Die Datei
%1
kann nicht geöffnet werden!</translation>
    </message>
    <message>
        <source>The platform&apos;s upload report is incomplete.</source>
        <translation>Der Bericht der Vergabeplattform über das Hochladen ist unvollständig.</translation>
    </message>
    <message>
        <source>The offer has been uploaded; its receipt is missing.</source>
        <translation>Das Angebot wurde hochgeladen; die Quittung dazu fehlt.</translation>
    </message>
    <message>
        <source>The platform&apos;s fingerprint of the offer differs from the file sent.</source>
        <translation>Der Fingerabdruck des Angebots, den die Vergabeplattform meldet, weicht von der gesendeten Datei ab.</translation>
    </message>
    <message>
        <source>Sent: %1
Reported: %2</source>
        <translation>Gesendet: %1
Gemeldet: %2</translation>
    </message>
</context>
<context>
    <name>COCSPClient</name>
    <message>
        <source>OCSP - Error</source>
        <translation>OCSP - Fehler</translation>
    </message>
    <message>
        <source>System error %1.</source>
        <translation>Systemfehler %1.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Error opening the Internet connection.</source>
        <translation>Fehler beim Öffnen der Internetverbindung.</translation>
    </message>
    <message>
        <source>Error sending the request.</source>
        <translation>Fehler beim Senden der Anfrage.</translation>
    </message>
    <message>
        <source>Error creating the request.</source>
        <translation>Fehler beim Erstellen der Anfrage.</translation>
    </message>
    <message>
        <source>Error establishing the connection.</source>
        <translation>Fehler beim Verbindungsaufbau.</translation>
    </message>
</context>
<context>
    <name>DokuListView</name>
    <message>
        <source>Delete entries</source>
        <translation>Einträge löschen</translation>
    </message>
    <message>
        <source>You may not delete the selected entry! </source>
        <translation>Sie dürfen den gewählten Eintrag nicht löschen! </translation>
    </message>
    <message>
        <source>Do you want delete folder %1 with %2 subentries?</source>
        <translation>Wollen Sie den Ordner %1 mit %2 Untereinträgen löschen?</translation>
    </message>
    <message>
        <source>Do you want to delete entry: %1?</source>
        <translation>Wollen Sie den Eintrag %1 löschen?</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Nummer</translation>
    </message>
    <message>
        <source>LEB create...</source>
        <translation>LEB anlegen...</translation>
    </message>
    <message>
        <source>LEB edit...</source>
        <translation>LEB bearbeiten...</translation>
    </message>
    <message>
        <source>LEB view...</source>
        <translation>LEB ansehen...</translation>
    </message>
    <message>
        <source>LEB delete marked</source>
        <translation>Markierte LEB löschen</translation>
    </message>
    <message>
        <source>LEB commit marked</source>
        <translation>Markierte LEB abgeben</translation>
    </message>
    <message>
        <source>new LEB (%1)</source>
        <translation>neues LEB (%1)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot find &lt;content.xml&gt;!</source>
        <translation>&lt;content.xml&gt; nicht gefunden!</translation>
    </message>
    <message>
        <source>LEB couldn&apos;t commit.</source>
        <translation>Das LEB konnte nicht abgegeben werden.</translation>
    </message>
    <message>
        <source>Award Documents</source>
        <translation>Vergabeunterlagen</translation>
    </message>
    <message>
        <source>Award- and Contract Documents</source>
        <translation>Vergabe- und Vertragsunterlagen</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Unterlagen</translation>
    </message>
    <message>
        <source>Delete the selected service-entry sheets?</source>
        <translation>Ausgewählte LEB löschen?</translation>
    </message>
    <message>
        <source>Commit service-entry sheets</source>
        <translation>LEB abgeben</translation>
    </message>
</context>
<context>
    <name>InfoWidget</name>
    <message>
        <source>File information</source>
        <translation>Dateiinformationen</translation>
    </message>
</context>
<context>
    <name>IntegrityCheckStruct</name>
    <message>
        <source>Checking integrity</source>
        <translation>Integrität wird geprüft</translation>
    </message>
</context>
<context>
    <name>ItemContextMenu</name>
    <message>
        <source>Compare</source>
        <translation>Vergleichen</translation>
    </message>
    <message>
        <source>The two files are identical!</source>
        <translation>Die beiden Dateien sind gleich!</translation>
    </message>
    <message>
        <source>The two files are not identical!</source>
        <translation>Die beiden Dateien sind nicht gleich!</translation>
    </message>
    <message>
        <source>Export....</source>
        <translation>Exportieren....</translation>
    </message>
    <message>
        <source>Validate</source>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>Insert</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>New supplementary offer</source>
        <translation>Neues Nebenangebot</translation>
    </message>
    <message>
        <source>Insert file ...</source>
        <translation>Datei einfügen ...</translation>
    </message>
    <message>
        <source>Import...</source>
        <translation>Importieren...</translation>
    </message>
    <message>
        <source>Export...</source>
        <translation>Exportieren...</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Compare...</source>
        <translation>Vergleichen...</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Drucken...</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>readonly</source>
        <translation>schreibgeschützt</translation>
    </message>
    <message>
        <source>Encrypted</source>
        <translation>Verschlüsselt</translation>
    </message>
    <message>
        <source>Receipt</source>
        <translation>Quittung</translation>
    </message>
    <message>
        <source>The sum of the final bid does not match the amount calculated in the GAEB file.</source>
        <translation>Die Angebotsendsumme stimmt nicht mit dem in der GAEB-Datei berechneten Betrag überein.</translation>
    </message>
    <message>
        <source>Sign</source>
        <translation>Signieren</translation>
    </message>
    <message>
        <source>Please close all documents before signing! </source>
        <translation>Bitte schließen Sie vor dem Signieren alle Dokumente! </translation>
    </message>
    <message>
        <source>Some documents are incomplete. Do you still want to sign them?</source>
        <translation>Einige Dokumente sind unvollständig. Wollen Sie trotzdem signieren?</translation>
    </message>
    <message>
        <source>Verifying signatures</source>
        <translation>Signaturen werden geprüft</translation>
    </message>
    <message>
        <source>Bidding wizard</source>
        <translation>Angebotsassistent</translation>
    </message>
    <message>
        <source>Due to technical reasons, only %1 of %2
preselected recipients has been encrypted for.</source>
        <translation>Aus technischen Gründen wurde nur für %1 von %2
vorgegebenen Empfängern verschlüsselt.</translation>
    </message>
    <message>
        <source>Please select no more than %1 certificates
to allow for preselected recipients.</source>
        <translation>Bitte wählen Sie höchstens %1 Zertifikate,
damit die vorgegebenen Empfänger Platz finden.</translation>
    </message>
    <message>
        <source>Encryption failed.</source>
        <translation>Verschlüsselung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The package names authorised openers whose certificates cannot be used:

%1</source>
        <translation>Das Paket nennt Eröffnungsberechtigte, deren Zertifikate nicht verwendet werden können:

%1</translation>
    </message>
    <message>
        <source>Preparing encryption</source>
        <translation>Verschlüsselung wird vorbereitet</translation>
    </message>
    <message>
        <source>Modification notice</source>
        <translation>Änderungsmitteilung</translation>
    </message>
    <message>
        <source>apply amendments</source>
        <translation>Änderungen übernehmen</translation>
    </message>
    <message>
        <source>Changes</source>
        <translation>Änderungen</translation>
    </message>
    <message>
        <source>The file %1 contains modification notices. Do you want to incorporate these changes?</source>
        <translation>Die Datei %1 enthält Änderungsmitteilungen. Wollen Sie diese Änderungen übernehmen?</translation>
    </message>
    <message>
        <source>Please enter the name of the source file.</source>
        <translation>Bitte geben Sie den Namen der Ausgangsdatei an.</translation>
    </message>
    <message>
        <source>Open the source file</source>
        <translation>Ausgangsdatei öffnen</translation>
    </message>
    <message>
        <source>Save changes</source>
        <translation>Änderungen speichern</translation>
    </message>
    <message>
        <source>The new file must differ from the source file and the modification file.</source>
        <translation>Die neue Datei muss sich von der Ausgangsdatei und der Änderungsdatei unterscheiden.</translation>
    </message>
    <message>
        <source>Modification file: %1</source>
        <translation>Änderungsdatei: %1</translation>
    </message>
    <message>
        <source>Cannot open file %1</source>
        <translation>Die Datei %1 kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>%1 does not contain a &lt;content.xml&gt;</source>
        <translation>%1 enthält keine &lt;content.xml&gt;</translation>
    </message>
    <message>
        <source>%1 does not contain a valid &lt;content.xml&gt;</source>
        <translation>%1 enthält keine gültige &lt;content.xml&gt;</translation>
    </message>
    <message>
        <source>Source file: %1</source>
        <translation>Ausgangsdatei: %1</translation>
    </message>
    <message>
        <source>Change parameters do not match the original file.</source>
        <translation>Die Änderungsdaten passen nicht zur Originaldatei.</translation>
    </message>
    <message>
        <source>Cannot open modification file %1.</source>
        <translation>Die Änderungsdatei %1 kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Cannot open target file %1.</source>
        <translation>Die Zieldatei %1 kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>New file : %1</source>
        <translation>Neue Datei : %1</translation>
    </message>
    <message>
        <source>Copy data</source>
        <translation>Daten werden kopiert</translation>
    </message>
    <message>
        <source>Modification file does not contain a &lt;content.xml&gt;.</source>
        <translation>Die Änderungsdatei enthält keine &lt;content.xml&gt;.</translation>
    </message>
    <message>
        <source>Changes were successfully added and saved under %1.</source>
        <translation>Die Änderungen wurden übernommen und unter %1 gespeichert.</translation>
    </message>
    <message>
        <source>This log text was saved under %1.</source>
        <translation>Dieses Protokoll wurde unter %1 gespeichert.</translation>
    </message>
    <message>
        <source>The modified file could not be opened.</source>
        <translation>Die geänderte Datei konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Couldn&apos;t launch &apos;%1&apos;
to open the selected PDF file.

Please make sure that the executable is found in
&apos;%2&apos;
or in a directory contained in your
PATH environment variable.</source>
        <translation>&apos;%1&apos; konnte nicht gestartet werden,
um die gewählte PDF-Datei zu öffnen.

Bitte stellen Sie sicher, dass das Programm in
&apos;%2&apos;
oder in einem Verzeichnis Ihrer
Umgebungsvariablen PATH liegt.</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <translation>Verschlüsseln</translation>
    </message>
    <message>
        <source>Please close all open files before encrypting!</source>
        <translation>Bitte schließen Sie vor dem Verschlüsseln alle geöffneten Dateien!</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>Verschlüsselung</translation>
    </message>
    <message>
        <source>You are trying to encrypt your document. For submission use the Bidding wizard please.
Press Yes if you want to encrypt your unsigned document.</source>
        <translation>Sie wollen Ihr Dokument verschlüsseln. Für die Angebotsabgabe verwenden Sie bitte den Angebotsassistenten.
Wählen Sie Ja, wenn Sie Ihr nicht signiertes Dokument verschlüsseln wollen.</translation>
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
        <source>You must save your document before encrypting!

 Do you want to save your changes to %1 now?</source>
        <translation>Sie müssen Ihr Dokument vor dem Verschlüsseln speichern!

 Wollen Sie Ihre Änderungen an %1 jetzt speichern?</translation>
    </message>
    <message>
        <source>Decrypt</source>
        <translation>Entschlüsseln</translation>
    </message>
    <message>
        <source>I need to write the file &quot;%1&quot;,
but it already exists.

What do you want me to do?</source>
        <translation>Die Datei &quot;%1&quot; soll geschrieben werden,
sie besteht aber schon.

Wie wollen Sie fortfahren?</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>Überschreiben</translation>
    </message>
    <message>
        <source>Rename...</source>
        <translation>Umbenennen...</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Cannot overwrite file &quot;%1&quot;.
Close other applications that may lock this file.</source>
        <translation>Die Datei &quot;%1&quot; kann nicht überschrieben werden.
Schließen Sie andere Programme, die die Datei sperren könnten.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Rename existing file</source>
        <translation>Vorhandene Datei umbenennen</translation>
    </message>
    <message>
        <source>Decrypted intermediate file (*.psp7.dat)</source>
        <translation>Entschlüsselte Zwischendatei (*.psp7.dat)</translation>
    </message>
    <message>
        <source>You didn&apos;t select a different filename.</source>
        <translation>Sie haben keinen anderen Dateinamen gewählt.</translation>
    </message>
    <message>
        <source>Cannot write file &quot;%1&quot;.
Close other applications that may lock this file.</source>
        <translation>Die Datei &quot;%1&quot; kann nicht geschrieben werden.
Schließen Sie andere Programme, die die Datei sperren könnten.</translation>
    </message>
    <message>
        <source>Error decrypting file: 
%1</source>
        <translation>Fehler beim Entschlüsseln der Datei: 
%1</translation>
    </message>
    <message>
        <source>Decrypt to</source>
        <translation>Entschlüsseln nach</translation>
    </message>
    <message>
        <source>Form change</source>
        <translation>Formularänderung</translation>
    </message>
    <message>
        <source>The desired changes have been made!</source>
        <translation>Die gewünschten Änderungen wurden vorgenommen!</translation>
    </message>
    <message>
        <source>No changes are necessary!</source>
        <translation>Es sind keine Änderungen nötig!</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>%1.%2.%3</source>
        <translation>%1.%2.%3</translation>
    </message>
    <message>
        <source>Build %1</source>
        <translation>Build %1</translation>
    </message>
    <message>
        <source>pelmoware GmbH</source>
        <translation>pelmoware GmbH</translation>
    </message>
    <message>
        <source>www.pelmoware.de</source>
        <translation>www.pelmoware.de</translation>
    </message>
    <message>
        <source>Validation protocol</source>
        <translation>Prüfprotokoll</translation>
    </message>
    <message>
        <source>Check integrity</source>
        <translation>Integrität prüfen</translation>
    </message>
    <message>
        <source>Updating PDF forms</source>
        <translation>PDF-Formulare werden aktualisiert</translation>
    </message>
    <message>
        <source>Please close all documents! </source>
        <translation>Bitte schließen Sie alle Dokumente! </translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Opening: %1</source>
        <translation>Öffnen: %1</translation>
    </message>
    <message>
        <source>You are about to open the tender documents
from a network drive!</source>
        <translation>Sie öffnen die Vergabeunterlagen
von einem Netzlaufwerk!</translation>
    </message>
    <message>
        <source>We recommend to always save and edit
tender documents on your local computer.</source>
        <translation>Wir empfehlen, Vergabeunterlagen stets auf
Ihrem eigenen Computer zu speichern und zu bearbeiten.</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortfahren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>opening readonly package file</source>
        <translation>schreibgeschützte Paketdatei wird geöffnet</translation>
    </message>
    <message>
        <source>Readonly Warning</source>
        <translation>Warnung: schreibgeschützt</translation>
    </message>
    <message>
        <source>This package file is readonly!</source>
        <translation>Diese Paketdatei ist schreibgeschützt!</translation>
    </message>
    <message>
        <source>You may neither edit nor commit this package.</source>
        <translation>Sie können dieses Paket weder bearbeiten noch abgeben.</translation>
    </message>
    <message>
        <source>In order to create a writable copy
select [%1].</source>
        <translation>Um eine beschreibbare Kopie anzulegen,
wählen Sie [%1].</translation>
    </message>
    <message>
        <source>Failed to save a copy!</source>
        <translation>Die Kopie konnte nicht gespeichert werden!</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Do you want to save the changes in %1?</source>
        <translation>Wollen Sie die Änderungen an %1 speichern?</translation>
    </message>
    <message>
        <source>Problems reading file: %1</source>
        <translation>Probleme beim Lesen der Datei: %1</translation>
    </message>
    <message>
        <source>Files are still open in other programs.
Please first close all open documents!</source>
        <translation>In anderen Programmen sind noch Dateien geöffnet.
Bitte schließen Sie zuerst alle geöffneten Dokumente!</translation>
    </message>
    <message>
        <source>Files are still open in other programs. Do you still want to close TenMark?</source>
        <translation>In anderen Programmen sind noch Dateien geöffnet. Wollen Sie ten-mark trotzdem beenden?</translation>
    </message>
    <message>
        <source>Errors have occurred while refreshing file: %1</source>
        <translation>Beim Aktualisieren der Datei sind Fehler aufgetreten: %1</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>Save as:</source>
        <translation>Speichern unter:</translation>
    </message>
    <message>
        <source>Dropped data doesn&apos;t represent a local file.</source>
        <translation>Die abgelegten Daten sind keine lokale Datei.</translation>
    </message>
    <message>
        <source>Dropped data represents more than one file.</source>
        <translation>Die abgelegten Daten sind mehr als eine Datei.</translation>
    </message>
    <message>
        <source>Only drag single Ten-Mark packages.</source>
        <translation>Ziehen Sie nur einzelne ten-mark-Pakete hierher.</translation>
    </message>
    <message>
        <source>Cannot find &lt;content.xml&gt;!</source>
        <translation>&lt;content.xml&gt; nicht gefunden!</translation>
    </message>
    <message>
        <source>Reading ten-mark file</source>
        <translation>ten-mark-Datei wird gelesen</translation>
    </message>
    <message>
        <source>&lt;content.xml&gt; is not correct</source>
        <translation>&lt;content.xml&gt; ist fehlerhaft</translation>
    </message>
    <message>
        <source>no webservice_url</source>
        <translation>keine webservice_url</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>The service named the new package &quot;%1&quot;.</source>
        <translation>Der Dienst hat das neue Paket &quot;%1&quot; genannt.</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source> Cannot find &lt;content.xml&gt;!</source>
        <translation> &lt;content.xml&gt; nicht gefunden!</translation>
    </message>
    <message>
        <source>Cannot find &apos;Heftung 2&apos;!</source>
        <translation>&apos;Heftung 2&apos; nicht gefunden!</translation>
    </message>
    <message>
        <source>%1
 for import ID = %2</source>
        <translation>%1
 für Import-ID = %2</translation>
    </message>
    <message>
        <source>A new package is ready
current import ID = %1
 new import ID = %2</source>
        <translation>Es liegt ein neues Paket bereit
aktuelle Import-ID = %1
 neue Import-ID = %2</translation>
    </message>
    <message>
        <source>Update error
ErrorCode = %1
ErrorText = %2</source>
        <translation>Fehler bei der Aktualisierung
Fehlercode = %1
Fehlertext = %2</translation>
    </message>
    <message>
        <source>Update error
ErrorText = %1</source>
        <translation>Fehler bei der Aktualisierung
Fehlertext = %1</translation>
    </message>
</context>
<context>
    <name>MainWindow::DokuActions</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
    <message>
        <source>&amp;Update...</source>
        <translation>&amp;Aktualisieren...</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation>&amp;Drucken...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Ctrl+X</source>
        <comment>Exit</comment>
        <translation>Ctrl+X</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>With this command you can undo your last change</source>
        <translation>Mit diesem Befehl machen Sie Ihre letzte Änderung rückgängig</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Fill in the form</source>
        <translation>Formular ausfüllen</translation>
    </message>
    <message>
        <source>New supplementary offer</source>
        <translation>Neues Nebenangebot</translation>
    </message>
    <message>
        <source>Bidding &amp;wizard...</source>
        <translation>&amp;Angebotsassistent...</translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <comment>Wizard</comment>
        <translation>Ctrl+W</translation>
    </message>
    <message>
        <source>&amp;Integrity check...</source>
        <translation>&amp;Integritätsprüfung...</translation>
    </message>
    <message>
        <source>Alt+I</source>
        <comment>Integrity check</comment>
        <translation>Alt+I</translation>
    </message>
    <message>
        <source>Show inspection sprotocol</source>
        <translation>Prüfprotokoll anzeigen</translation>
    </message>
    <message>
        <source>&amp;Sign contract documents...</source>
        <translation>Vertragsunterlagen &amp;signieren...</translation>
    </message>
    <message>
        <source>Sign contract documents (&amp;M)</source>
        <translation>Vertragsunterlagen signieren (&amp;M)</translation>
    </message>
    <message>
        <source>Sign award documents</source>
        <translation>Vergabeunterlagen signieren</translation>
    </message>
    <message>
        <source>Sign &amp;recipients</source>
        <translation>&amp;Empfänger signieren</translation>
    </message>
    <message>
        <source>&amp;Verify signature...</source>
        <translation>Signatur &amp;prüfen...</translation>
    </message>
    <message>
        <source>Encrypt/Decrypt</source>
        <translation>Ver-/Entschlüsseln</translation>
    </message>
    <message>
        <source>LEB commit &amp;marked</source>
        <translation>&amp;Markierte LEB abgeben</translation>
    </message>
    <message>
        <source>Use Foxit Reader</source>
        <translation>Foxit Reader verwenden</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Status bar</source>
        <translation>Statusleiste</translation>
    </message>
    <message>
        <source>&amp;Show text</source>
        <translation>&amp;Text anzeigen</translation>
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
        <source>E&amp;xtras</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Toolbar</source>
        <translation>&amp;Symbolleiste</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Tips</source>
        <translation>&amp;Tipps</translation>
    </message>
    <message>
        <source>&amp;Help Topics</source>
        <translation>&amp;Hilfethemen</translation>
    </message>
    <message>
        <source>&amp;Manual</source>
        <translation>Hand&amp;buch</translation>
    </message>
    <message>
        <source>Launch &amp;online support...</source>
        <translation>&amp;Onlinesupport starten...</translation>
    </message>
    <message>
        <source>Check for &amp;update...</source>
        <translation>Nach &amp;Aktualisierung suchen...</translation>
    </message>
    <message>
        <source>&amp;About %1...</source>
        <translation>&amp;Über %1...</translation>
    </message>
    <message>
        <source>Standard Tools</source>
        <translation>Standardwerkzeuge</translation>
    </message>
    <message>
        <source>De&amp;crypt</source>
        <translation>&amp;Entschlüsseln</translation>
    </message>
    <message>
        <source>&amp;Encrypt</source>
        <translation>&amp;Verschlüsseln</translation>
    </message>
    <message>
        <source>Undo[ %1 ]</source>
        <translation>Rückgängig[ %1 ]</translation>
    </message>
    <message>
        <source>Redo[ %1 ]</source>
        <translation>Wiederherstellen[ %1 ]</translation>
    </message>
    <message>
        <source>Could not launch help.</source>
        <translation>Die Hilfe konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>%1 - Online Support</source>
        <translation>%1 - Onlinesupport</translation>
    </message>
    <message>
        <source>Online support requires a program be launched
on your computer that allows our staff to view
and - after your approval - access its contents.</source>
        <translation>Für den Onlinesupport wird auf Ihrem Computer ein Programm
gestartet, mit dem unsere Mitarbeiter Ihren Bildschirm sehen
und - nach Ihrer Zustimmung - darauf zugreifen können.</translation>
    </message>
    <message>
        <source>Do you want to proceed?</source>
        <translation>Wollen Sie fortfahren?</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>Could not start online support.</source>
        <translation>Der Onlinesupport konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Open readonly</source>
        <translation>Schreibgeschützt öffnen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Commits the marked service-entry sheets.</source>
        <translation>Gibt die markierten Leistungserfassungsbogen ab.</translation>
    </message>
</context>
<context>
    <name>PrintListView</name>
    <message>
        <source>Select default printer</source>
        <translation>Standarddrucker wählen</translation>
    </message>
    <message>
        <source>You have changed the default printer, do you want to reselect %1 as the default printer?</source>
        <translation>Sie haben den Standarddrucker geändert. Wollen Sie %1 wieder als Standarddrucker wählen?</translation>
    </message>
</context>
<context>
    <name>RecentFiles</name>
    <message>
        <source>Recent Files</source>
        <translation>Zuletzt geöffnete Dateien</translation>
    </message>
</context>
<context>
    <name>SIAVerifyDialog</name>
    <message>
        <source>in line : %1</source>
        <translation>in Zeile : %1</translation>
    </message>
    <message>
        <source>at position : %1</source>
        <translation>an Position : %1</translation>
    </message>
    <message>
        <source>Line : %1</source>
        <translation>Zeile : %1</translation>
    </message>
    <message>
        <source>Forbidden : %1</source>
        <translation>Unzulässig : %1</translation>
    </message>
    <message>
        <source>Position : %1</source>
        <translation>Position : %1</translation>
    </message>
    <message>
        <source>Text   : %1</source>
        <translation>Text   : %1</translation>
    </message>
    <message>
        <source>before : %1</source>
        <translation>vorher : %1</translation>
    </message>
    <message>
        <source>after : %1</source>
        <translation>nachher : %1</translation>
    </message>
    <message>
        <source>SIA-Verification</source>
        <translation>SIA-Prüfung</translation>
    </message>
    <message>
        <source>Verification in process</source>
        <translation>Prüfung läuft</translation>
    </message>
    <message>
        <source>Verification</source>
        <translation>Prüfung</translation>
    </message>
    <message>
        <source>&lt;b&gt;SIA-Info&lt;/b&gt;</source>
        <translation>&lt;b&gt;SIA-Info&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Info:&lt;/b&gt;</source>
        <translation>&lt;b&gt;Info:&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;SIA-Verification&lt;/b&gt;</source>
        <translation>&lt;b&gt;SIA-Prüfung&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Error starting Java.</source>
        <translation>Fehler beim Starten von Java.</translation>
    </message>
    <message>
        <source>SIA-Verification was not possible.</source>
        <translation>Die SIA-Prüfung war nicht möglich.</translation>
    </message>
    <message>
        <source>Errors reading xml-file : %1</source>
        <translation>Fehler beim Lesen der XML-Datei : %1</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Changes</source>
        <translation>Änderungen</translation>
    </message>
    <message>
        <source>SIA-Verification : critical errors found.</source>
        <translation>SIA-Prüfung : schwere Fehler gefunden.</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warnings</source>
        <translation>Warnungen</translation>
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
        <source>SIA-Verification successful</source>
        <translation>SIA-Prüfung erfolgreich</translation>
    </message>
    <message>
        <source>Do you want to incorporate the changed file?</source>
        <translation>Wollen Sie die geänderte Datei übernehmen?</translation>
    </message>
    <message>
        <source>SIA-Verification found errors, do yout want to incorporate your changes anyway?</source>
        <translation>Die SIA-Prüfung hat Fehler gefunden. Wollen Sie Ihre Änderungen trotzdem übernehmen?</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
</context>
<context>
    <name>SIAVerifyProcess</name>
    <message>
        <source>Errors reading xml-file : %1</source>
        <translation>Fehler beim Lesen der XML-Datei : %1</translation>
    </message>
</context>
<context>
    <name>SignDialog</name>
    <message>
        <source>Sign</source>
        <translation>Signieren</translation>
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
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Bidding text</source>
        <translation>Angebotsschreiben</translation>
    </message>
    <message>
        <source>Contract documents (Attachments)</source>
        <translation>Vertragsunterlagen (Anlagen)</translation>
    </message>
    <message>
        <source>Please close all open files before signing!</source>
        <translation>Bitte schließen Sie vor dem Signieren alle geöffneten Dateien!</translation>
    </message>
    <message>
        <source>Please close all documents before signing! </source>
        <translation>Bitte schließen Sie vor dem Signieren alle Dokumente! </translation>
    </message>
    <message>
        <source>Some documents are incomplete. Do you still want to sign them?</source>
        <translation>Einige Dokumente sind unvollständig. Wollen Sie trotzdem signieren?</translation>
    </message>
    <message>
        <source>Signing failed.</source>
        <translation>Signieren fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>new</source>
        <translation>neu</translation>
    </message>
    <message>
        <source>in process</source>
        <translation>in Bearbeitung</translation>
    </message>
    <message>
        <source>committed</source>
        <translation>abgegeben</translation>
    </message>
    <message>
        <source>inconsistent</source>
        <translation>unstimmig</translation>
    </message>
</context>
<context>
    <name>UpdateChecker</name>
    <message>
        <source>Update</source>
        <translation>Aktualisierung</translation>
    </message>
    <message>
        <source>Your version of %1 is up to date.</source>
        <translation>Ihre Version von %1 ist aktuell.</translation>
    </message>
    <message>
        <source>Downloading setup file...</source>
        <translation>Setup-Datei wird geladen...</translation>
    </message>
    <message>
        <source>Update &amp;now</source>
        <translation>&amp;Jetzt aktualisieren</translation>
    </message>
    <message>
        <source>Update &amp;later</source>
        <translation>&amp;Später aktualisieren</translation>
    </message>
    <message>
        <source>A new version of %1 has been downloaded.</source>
        <translation>Eine neue Version von %1 wurde geladen.</translation>
    </message>
    <message>
        <source>Do you want to quit this instance
and install the new version now?</source>
        <translation>Wollen Sie das Programm jetzt beenden
und die neue Version installieren?</translation>
    </message>
</context>
<context>
    <name>UploadAdapter</name>
    <message>
        <source>The connection to the upload service failed.</source>
        <translation>Die Verbindung zum Dienst für das Hochladen ist fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>VersionUpdateDialog</name>
    <message>
        <source>You try to open an ten-mark-file which needs version %1 or higher.
Your actual version of ten-mark is %2.
You can download the newest ten-mark version at:</source>
        <translation>Sie wollen eine ten-mark-Datei öffnen, die Version %1 oder höher verlangt.
Ihre Version von ten-mark ist %2.
Die neueste Version von ten-mark erhalten Sie unter:</translation>
    </message>
</context>
<context>
    <name>tenmark::ExcelLVItemProxy</name>
    <message>
        <source>Excel price list must be edited!</source>
        <translation>Die Excel-Preisliste muss bearbeitet werden!</translation>
    </message>
</context>
<context>
    <name>tenmark::Exception</name>
    <message>
        <source>Internal I/O error.</source>
        <translation>Interner Ein-/Ausgabefehler.</translation>
    </message>
    <message>
        <source>Source damaged or not an S/MIME message.</source>
        <translation>Die Quelle ist beschädigt oder keine S/MIME-Nachricht.</translation>
    </message>
    <message>
        <source>Source damaged or not a receipt.</source>
        <translation>Die Quelle ist beschädigt oder keine Quittung.</translation>
    </message>
    <message>
        <source>File not found:
%1</source>
        <translation>Datei nicht gefunden:
%1</translation>
    </message>
</context>
<context>
    <name>tenmark::GaebLvItemProxy</name>
    <message>
        <source>Error writing data to file system.</source>
        <translation>Fehler beim Schreiben der Daten in das Dateisystem.</translation>
    </message>
    <message>
        <source>Cannot start Tendrix.</source>
        <translation>Tendrix kann nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The package is signed.</source>
        <translation>Das Paket ist signiert.</translation>
    </message>
    <message>
        <source>The file will be opened read-only.</source>
        <translation>Die Datei wird schreibgeschützt geöffnet.</translation>
    </message>
    <message>
        <source>Tendrix finished with errors.</source>
        <translation>Tendrix wurde mit Fehlern beendet.</translation>
    </message>
    <message>
        <source>No data imported.</source>
        <translation>Es wurden keine Daten übernommen.</translation>
    </message>
</context>
<context>
    <name>tenmark::GetFileDlg</name>
    <message>
        <source>Webservice &quot;GetFile&quot;</source>
        <translation>Webservice &quot;GetFile&quot;</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Alt+O</source>
        <translation>Alt+O</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Alt+C</source>
        <translation>Alt+A</translation>
    </message>
    <message>
        <source>Order number:</source>
        <translation>Bestellnummer:</translation>
    </message>
    <message>
        <source>Order item number:</source>
        <translation>Bestellpositionsnummer:</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Verzeichnis:</translation>
    </message>
</context>
<context>
    <name>tenmark::GetFileDlgImpl</name>
    <message>
        <source>Choose a filename to save under</source>
        <translation>Dateinamen zum Speichern wählen</translation>
    </message>
</context>
<context>
    <name>tenmark::LerfSoap</name>
    <message>
        <source>Proxy server login</source>
        <translation>Anmeldung am Proxyserver</translation>
    </message>
</context>
<context>
    <name>tenmark::LoginDlg</name>
    <message>
        <source>LoginDlg</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Kennwort:</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Alt+O</source>
        <translation>Alt+O</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Alt+C</source>
        <translation>Alt+A</translation>
    </message>
</context>
<context>
    <name>tenmark::PrintDialog</name>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>pdf&apos;s</source>
        <translation>PDF-Dateien</translation>
    </message>
    <message>
        <source>non pdf&apos;s</source>
        <translation>andere Dateien</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Please make sure that all running instances of your PDF-Application are closed before you can print PDF documents!</source>
        <translation>Bitte schließen Sie alle laufenden Fenster Ihres PDF-Programms, bevor Sie PDF-Dokumente drucken!</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tenmark::TenMarkFile</name>
    <message>
        <source>Creating summary</source>
        <translation>Zusammenfassung wird erstellt</translation>
    </message>
    <message>
        <source>No bidding form found!</source>
        <translation>Kein Angebotsformular gefunden!</translation>
    </message>
    <message>
        <source>Cannot read pdf file!</source>
        <translation>Die PDF-Datei kann nicht gelesen werden!</translation>
    </message>
    <message>
        <source>A required pdf field is not available.</source>
        <translation>Ein benötigtes PDF-Feld fehlt.</translation>
    </message>
    <message>
        <source>Please consult the support.</source>
        <translation>Bitte wenden Sie sich an den Support.</translation>
    </message>
    <message>
        <source>
Procedure2: %1</source>
        <translation>
Vergabe 2: %1</translation>
    </message>
</context>
<context>
    <name>tmrk</name>
    <message>
        <source>Award documents</source>
        <translation>Vergabeunterlagen</translation>
    </message>
    <message>
        <source>Contract documents</source>
        <translation>Vertragsunterlagen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Open ten-mark</source>
        <translation>ten-mark öffnen</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Receipt</source>
        <translation>Quittung</translation>
    </message>
    <message>
        <source>File has been verified successfully.</source>
        <translation>Die Datei wurde erfolgreich geprüft.</translation>
    </message>
    <message>
        <source>File could not be verified.</source>
        <translation>Die Datei konnte nicht geprüft werden.</translation>
    </message>
    <message>
        <source>Date of receipt: %1</source>
        <translation>Eingangsdatum: %1</translation>
    </message>
    <message>
        <source>%1 time stamp:</source>
        <translation>Zeitstempel %1:</translation>
    </message>
    <message>
        <source>File: %1</source>
        <translation>Datei: %1</translation>
    </message>
    <message>
        <source>Proof of receipt for:</source>
        <translation>Eingangsbestätigung für:</translation>
    </message>
    <message>
        <source>Signatures</source>
        <translation>Signaturen</translation>
    </message>
    <message>
        <source>Adding : %1</source>
        <translation>Hinzufügen : %1</translation>
    </message>
    <message>
        <source>Replace : %1</source>
        <translation>Ersetzen : %1</translation>
    </message>
    <message>
        <source>Cannot read entry: %1</source>
        <translation>Der Eintrag kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>remove : %1</source>
        <translation>Entfernen : %1</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Could not resolve file name!</source>
        <translation>Der Dateiname konnte nicht aufgelöst werden!</translation>
    </message>
    <message>
        <source>ten-mark</source>
        <translation>ten-mark</translation>
    </message>
    <message>
        <source>Open a File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a program or starts one.
Do you really want to run it?</source>
        <translation>&quot;%1&quot; ist ein Programm oder startet eines.
Wollen Sie es wirklich ausführen?</translation>
    </message>
    <message>
        <source>This File is signed, it will be opened with write protection!</source>
        <translation>Diese Datei ist signiert; sie wird schreibgeschützt geöffnet!</translation>
    </message>
    <message>
        <source>Cannot find the RuleCheck</source>
        <translation>RuleCheck nicht gefunden</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Placeholder</source>
        <translation>Platzhalter</translation>
    </message>
    <message>
        <source>Lot</source>
        <translation>Los</translation>
    </message>
    <message>
        <source>You can write your comments here</source>
        <translation>Hier können Sie Ihre Anmerkungen eintragen</translation>
    </message>
    <message>
        <source>The bidder may place files in this folder.
Please copy your files or directories to the icon using drag &amp; drop.
Yout can also insert files via contextmenu (right mouse button).</source>
        <translation>Der Bieter kann in diesen Ordner Dateien ablegen.
Bitte ziehen Sie Ihre Dateien oder Verzeichnisse per Drag &amp; Drop auf das Symbol.
Sie können Dateien auch über das Kontextmenü (rechte Maustaste) einfügen.</translation>
    </message>
    <message>
        <source>This folder contains the authorized recipients.</source>
        <translation>Dieser Ordner enthält die Eröffnungsberechtigten.</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>You are about to overwrite a file/folder . (new line)
This is not yet possible in ten-mark.(new line)
Please first delete the old file/folder!</source>
        <translation>Sie wollen eine Datei oder einen Ordner überschreiben.
Das ist in ten-mark noch nicht möglich.
Bitte löschen Sie zuerst die alte Datei bzw. den alten Ordner!</translation>
    </message>
    <message>
        <source>Files inserted into this folder must have one of the following extensions:
%1</source>
        <translation>In diesen Ordner eingefügte Dateien müssen eine der folgenden Endungen haben:
%1</translation>
    </message>
    <message>
        <source>Type of procedure</source>
        <translation>Vergabeart</translation>
    </message>
    <message>
        <source>Type of service</source>
        <translation>Art der Leistung</translation>
    </message>
    <message>
        <source>Where service is performed</source>
        <translation>Ort der Leistung</translation>
    </message>
    <message>
        <source>Award number</source>
        <translation>Vergabenummer</translation>
    </message>
    <message>
        <source>Award procedure</source>
        <translation>Vergabeverfahren</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Note:&lt;/b&gt;&lt;/p&gt;With ten-mark you can clearly display and edit your award and contract documents.</source>
        <translation>&lt;p&gt;&lt;b&gt;Hinweis:&lt;/b&gt;&lt;/p&gt;Mit ten-mark zeigen Sie Ihre Vergabe- und Vertragsunterlagen übersichtlich an und bearbeiten sie.</translation>
    </message>
    <message>
        <source>Folder for electronic signatures</source>
        <translation>Ordner für elektronische Signaturen</translation>
    </message>
    <message>
        <source>This folder contains electronic signatures.</source>
        <translation>Dieser Ordner enthält elektronische Signaturen.</translation>
    </message>
    <message>
        <source>Serious problems occurred: the following entries are absent:

%1
Please contact the hotline.</source>
        <translation>Schwere Probleme sind aufgetreten: Die folgenden Einträge fehlen:

%1
Bitte wenden Sie sich an die Hotline.</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Recipient</source>
        <translation>Empfänger</translation>
    </message>
    <message>
        <source>GAEB-file must be edited!</source>
        <translation>Die GAEB-Datei muss bearbeitet werden!</translation>
    </message>
    <message>
        <source>Supplementary offer</source>
        <translation>Nebenangebot</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Final amount incl. VAT (without discount)</source>
        <translation>Endbetrag inkl. MwSt. (ohne Nachlass)</translation>
    </message>
    <message>
        <source>Discount</source>
        <translation>Nachlass</translation>
    </message>
    <message>
        <source>Processing status</source>
        <translation>Bearbeitungsstand</translation>
    </message>
    <message>
        <source>Ledgerly could not be started</source>
        <translation>Ledgerly konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>LerfExe already started</source>
        <translation>LerfExe läuft bereits</translation>
    </message>
    <message>
        <source>Sign</source>
        <translation>Signieren</translation>
    </message>
    <message>
        <source>ten-mark files (*.tenmark)</source>
        <translation>ten-mark-Dateien (*.tenmark)</translation>
    </message>
    <message>
        <source>ten-mark files (*.psp7)</source>
        <translation>ten-mark-Dateien (*.psp7)</translation>
    </message>
    <message>
        <source>all ten-mark files (*.tenmark;*.psp7;*.tsv);;ten-mark files (*.tenmark);;encrypted files (*.psp7);; time stamp files  (*.tsv)</source>
        <translation>alle ten-mark-Dateien (*.tenmark;*.psp7;*.tsv);;ten-mark-Dateien (*.tenmark);;verschlüsselte Dateien (*.psp7);; Zeitstempeldateien  (*.tsv)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Could not move package file to
  %1</source>
        <translation>Die Paketdatei konnte nicht verschoben werden nach
  %1</translation>
    </message>
    <message>
        <source>Can&apos;t overwrite
  %1</source>
        <translation>Kann nicht überschreiben:
  %1</translation>
    </message>
    <message>
        <source>Do you want to close your current ten-mark document and open %1?</source>
        <translation>Wollen Sie Ihr aktuelles ten-mark-Dokument schließen und %1 öffnen?</translation>
    </message>
    <message>
        <source>SIA files (*.01s)</source>
        <translation>SIA-Dateien (*.01s)</translation>
    </message>
    <message>
        <source>SIA export</source>
        <translation>SIA-Export</translation>
    </message>
    <message>
        <source>Signature verification</source>
        <translation>Signaturprüfung</translation>
    </message>
    <message>
        <source>eml files (*.eml)</source>
        <translation>eml-Dateien (*.eml)</translation>
    </message>
    <message>
        <source>eml export</source>
        <translation>eml-Export</translation>
    </message>
    <message>
        <source>Problems occurred</source>
        <translation>Es sind Probleme aufgetreten</translation>
    </message>
    <message>
        <source>Bidding text</source>
        <translation>Angebotsschreiben</translation>
    </message>
    <message>
        <source>Information on signature</source>
        <translation>Informationen zur Signatur</translation>
    </message>
    <message>
        <source>You have edited a write-protected file! All changes will be discarded!</source>
        <translation>Sie haben eine schreibgeschützte Datei bearbeitet! Alle Änderungen werden verworfen!</translation>
    </message>
    <message>
        <source>Encrypted</source>
        <translation>Verschlüsselt</translation>
    </message>
    <message>
        <source>Technical error</source>
        <translation>Technischer Fehler</translation>
    </message>
</context>
<context>
    <name>tmrk_content</name>
    <message>
        <source>Procedure No.: %1
Procedure name: %2 %3

Award No.: %4
Award name: %5

Total amount of bid incl VAT: %6 EUR
The appended documents are a constituent component of the contract.
The electronic signature is valid for all components of the bid.</source>
        <translation>Vergabenummer: %1
Bezeichnung der Vergabe: %2 %3

Losnummer: %4
Bezeichnung des Loses: %5

Gesamtbetrag des Angebots inkl. MwSt.: %6 EUR
Die beigefügten Dokumente sind Bestandteil des Vertrags.
Die elektronische Signatur gilt für alle Bestandteile des Angebots.</translation>
    </message>
</context>
<context>
    <name>tmrk_gaeb</name>
    <message>
        <source>%1 is not fully completed.</source>
        <translation>%1 ist nicht vollständig ausgefüllt.</translation>
    </message>
    <message>
        <source>GAEB file and/or QA file not completed.</source>
        <translation>GAEB-Datei und/oder Fragenkatalog nicht vollständig ausgefüllt.</translation>
    </message>
    <message>
        <source>Not at least one batch completed.</source>
        <translation>Es ist nicht mindestens ein Los ausgefüllt.</translation>
    </message>
    <message>
        <source>%1 the value for the income tax has not been entered. </source>
        <translation>%1 der Wert der Umsatzsteuer wurde nicht eingetragen. </translation>
    </message>
    <message>
        <source>%1 the currency has not been entered.</source>
        <translation>%1 die Währung wurde nicht eingetragen.</translation>
    </message>
    <message>
        <source>Errors occurred while working on the GAEB-file.</source>
        <translation>Bei der Bearbeitung der GAEB-Datei sind Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>Final amount excl. VAT (without discount): %1</source>
        <translation>Endbetrag ohne MwSt. (ohne Nachlass): %1</translation>
    </message>
    <message>
        <source>Final amount excl. VAT (with discount): %1</source>
        <translation>Endbetrag ohne MwSt. (mit Nachlass): %1</translation>
    </message>
    <message>
        <source>VAT: %1</source>
        <translation>MwSt.: %1</translation>
    </message>
    <message>
        <source>Final amount incl. VAT (with discount): %1</source>
        <translation>Endbetrag inkl. MwSt. (mit Nachlass): %1</translation>
    </message>
    <message>
        <source>Gross info: %1</source>
        <translation>Brutto: %1</translation>
    </message>
    <message>
        <source>Discount info: %1</source>
        <translation>Nachlass: %1</translation>
    </message>
    <message>
        <source>%1 of %2 positions have been filled out.</source>
        <translation>%1 von %2 Positionen sind ausgefüllt.</translation>
    </message>
    <message>
        <source>Double-click (or mark and hit return) to start the application associated with this file type (e.g. %1). Data will be imported when you save and exit this external application.</source>
        <translation>Doppelklicken Sie (oder markieren Sie und drücken Sie die Eingabetaste), um das Programm zu starten, das mit diesem Dateityp verknüpft ist (z. B. %1). Die Daten werden übernommen, wenn Sie im externen Programm speichern und es beenden.</translation>
    </message>
    <message>
        <source>Go the the &quot;contract documents&quot; tab to open and edit the GAEB-file.</source>
        <translation>Wechseln Sie zur Registerkarte &quot;Vertragsunterlagen&quot;, um die GAEB-Datei zu öffnen und zu bearbeiten.</translation>
    </message>
</context>
<context>
    <name>tmrk_help</name>
    <message>
        <source>This is a receipt.</source>
        <translation>Dies ist eine Quittung.</translation>
    </message>
    <message>
        <source>Double click to open and edit this file.
</source>
        <translation>Doppelklicken Sie, um diese Datei zu öffnen und zu bearbeiten.
</translation>
    </message>
    <message>
        <source>Double click to open this file.
Please go to the &quot;contract documents&quot; tab to edit this file.  
</source>
        <translation>Doppelklicken Sie, um diese Datei zu öffnen.
Zum Bearbeiten wechseln Sie bitte zur Registerkarte &quot;Vertragsunterlagen&quot;.  
</translation>
    </message>
    <message>
        <source>This is an encrypted file</source>
        <translation>Dies ist eine verschlüsselte Datei</translation>
    </message>
    <message>
        <source>If you are the recipient you can decrypt this file with your signature card.</source>
        <translation>Wenn Sie der Empfänger sind, können Sie diese Datei mit Ihrer Signaturkarte entschlüsseln.</translation>
    </message>
    <message>
        <source>Signatures can be verified and exported as an eml file (Outlook Express).</source>
        <translation>Signaturen können geprüft und als eml-Datei (Outlook Express) exportiert werden.</translation>
    </message>
</context>
<context>
    <name>tmrk_integrity</name>
    <message>
        <source>The integrity check was successful</source>
        <translation>Die Integritätsprüfung war erfolgreich</translation>
    </message>
    <message>
        <source>(Bidder responsibility).</source>
        <translation>(in der Verantwortung des Bieters).</translation>
    </message>
    <message>
        <source>form not completely filled.</source>
        <translation>Formular nicht vollständig ausgefüllt.</translation>
    </message>
    <message>
        <source>Note: You must provide the complete asking and bidding information on Form A03. </source>
        <translation>Hinweis: Sie müssen im Formblatt A03 die Angaben zur Anfrage und zum Angebot vollständig machen. </translation>
    </message>
    <message>
        <source>Note: You must fill in your name at the bottom of Form A03.</source>
        <translation>Hinweis: Sie müssen unten im Formblatt A03 Ihren Namen eintragen.</translation>
    </message>
    <message>
        <source>Note: You must state whether you plan to hire subcontractors on Form A03 .</source>
        <translation>Hinweis: Sie müssen im Formblatt A03 angeben, ob Sie Nachunternehmer einsetzen wollen .</translation>
    </message>
    <message>
        <source>Note: On Form A03 you must indicate whether you need a certificate of exemption.</source>
        <translation>Hinweis: Sie müssen im Formblatt A03 angeben, ob Sie eine Freistellungsbescheinigung benötigen.</translation>
    </message>
    <message>
        <source>Note: You must fill in a bidding date on Form A03.</source>
        <translation>Hinweis: Sie müssen im Formblatt A03 ein Angebotsdatum eintragen.</translation>
    </message>
    <message>
        <source>Note: You must fill in a telephone number on Form A03.</source>
        <translation>Hinweis: Sie müssen im Formblatt A03 eine Telefonnummer eintragen.</translation>
    </message>
    <message>
        <source>Note: You must fill in a bidding price on Form A03.</source>
        <translation>Hinweis: Sie müssen im Formblatt A03 einen Angebotspreis eintragen.</translation>
    </message>
    <message>
        <source>Note: You must accept the conditions of the e-business agreement on Form A03.</source>
        <translation>Hinweis: Sie müssen im Formblatt A03 die Bedingungen der Vereinbarung über den elektronischen Geschäftsverkehr annehmen.</translation>
    </message>
    <message>
        <source>Note: You did not provide the hourly wage rate on Form A06.</source>
        <translation>Hinweis: Sie haben im Formblatt A06 den Stundenlohn nicht angegeben.</translation>
    </message>
    <message>
        <source>Note: You must accept the security regulations on Form A07.</source>
        <translation>Hinweis: Sie müssen im Formblatt A07 die Sicherheitsbestimmungen annehmen.</translation>
    </message>
    <message>
        <source>Note: You must fill in your name at the bottom of Form A07.</source>
        <translation>Hinweis: Sie müssen unten im Formblatt A07 Ihren Namen eintragen.</translation>
    </message>
    <message>
        <source>Note: You must provide information about your company on Form A08.</source>
        <translation>Hinweis: Sie müssen im Formblatt A08 Angaben zu Ihrem Unternehmen machen.</translation>
    </message>
    <message>
        <source>Note: You must fill in a date on Form A08.</source>
        <translation>Hinweis: Sie müssen im Formblatt A08 ein Datum eintragen.</translation>
    </message>
    <message>
        <source>Note: You must provide information on your person in Point 1 on Form A08.</source>
        <translation>Hinweis: Sie müssen im Formblatt A08 unter Punkt 1 Angaben zu Ihrer Person machen.</translation>
    </message>
    <message>
        <source>Note: You must accept the conditions of the e-business agreement on Form A08.</source>
        <translation>Hinweis: Sie müssen im Formblatt A08 die Bedingungen der Vereinbarung über den elektronischen Geschäftsverkehr annehmen.</translation>
    </message>
    <message>
        <source>The tender letter contains no price.</source>
        <translation>Das Angebotsschreiben enthält keinen Preis.</translation>
    </message>
    <message>
        <source>The price will be updated whenever you edit and save the tender specifications.</source>
        <translation>Der Preis wird aktualisiert, sobald Sie das Leistungsverzeichnis bearbeiten und speichern.</translation>
    </message>
    <message>
        <source>Note: You must fill in Form 316 - Escalator!</source>
        <translation>Hinweis: Sie müssen das Formblatt 316 - Preisgleitklausel ausfüllen!</translation>
    </message>
    <message>
        <source>Note: You must fill in Form 317a - List of Subcontractor Services!</source>
        <translation>Hinweis: Sie müssen das Formblatt 317a - Verzeichnis der Nachunternehmerleistungen ausfüllen!</translation>
    </message>
    <message>
        <source>Note: You must fill in Form 317b - List of Subcontractor Services!</source>
        <translation>Hinweis: Sie müssen das Formblatt 317b - Verzeichnis der Nachunternehmerleistungen ausfüllen!</translation>
    </message>
    <message>
        <source>Note: You must fill in Form 318 - Bidder Consortium Statement!</source>
        <translation>Hinweis: Sie müssen das Formblatt 318 - Erklärung der Bietergemeinschaft ausfüllen!</translation>
    </message>
    <message>
        <source>Note: You have checked a box on Form 213 - Bidding Statement without filling in the accompanying entry field!</source>
        <translation>Hinweis: Sie haben im Formblatt 213 - Angebotsschreiben ein Feld angekreuzt, ohne das zugehörige Eingabefeld auszufüllen!</translation>
    </message>
    <message>
        <source>Note: You did not provide the date of your trade association on page 3 of Form 213 - Bidding Statement!</source>
        <translation>Hinweis: Sie haben auf Seite 3 des Formblatts 213 - Angebotsschreiben das Datum Ihrer Berufsgenossenschaft nicht angegeben!</translation>
    </message>
    <message>
        <source>Note: You did not provide information about your trade association on page 2 of Form 213 - Bidding Statement!</source>
        <translation>Hinweis: Sie haben auf Seite 2 des Formblatts 213 - Angebotsschreiben keine Angaben zu Ihrer Berufsgenossenschaft gemacht!</translation>
    </message>
    <message>
        <source>Note: You did not provide the required bidding information in point 4.1 on Form 213 - Bidding Statement!</source>
        <translation>Hinweis: Sie haben im Formblatt 213 - Angebotsschreiben unter Punkt 4.1 die geforderten Angaben zum Angebot nicht gemacht!</translation>
    </message>
    <message>
        <source>Note: You must fill in the international license plate number on page 2 of Form 213 - Bidding Statement!</source>
        <translation>Hinweis: Sie müssen auf Seite 2 des Formblatts 213 - Angebotsschreiben das internationale Kfz-Kennzeichen eintragen!</translation>
    </message>
    <message>
        <source>Note: You must fill in Form 317a- List of Subcontractors!</source>
        <translation>Hinweis: Sie müssen das Formblatt 317a- Verzeichnis der Nachunternehmer ausfüllen!</translation>
    </message>
    <message>
        <source>Note: You must fill in Form 317b- List of Subcontractors!</source>
        <translation>Hinweis: Sie müssen das Formblatt 317b- Verzeichnis der Nachunternehmer ausfüllen!</translation>
    </message>
    <message>
        <source>Note: You must fill in your discount with the sum of all lots on page 3 of Form 213 - Bidding Statement!</source>
        <translation>Hinweis: Sie müssen auf Seite 3 des Formblatts 213 - Angebotsschreiben Ihren Nachlass auf die Summe aller Lose eintragen!</translation>
    </message>
    <message>
        <source>Note: On page 3 of Form 213 - Bidding Statement you must fill in the lot numbers that contain a discount for the summary!</source>
        <translation>Hinweis: Sie müssen auf Seite 3 des Formblatts 213 - Angebotsschreiben die Nummern der Lose eintragen, für die der Nachlass auf die Zusammenfassung gilt!</translation>
    </message>
    <message>
        <source>Note: You must fill in your discount with the sum of your indicated lots on page 3 of Form 213 - Bidding Statement!</source>
        <translation>Hinweis: Sie müssen auf Seite 3 des Formblatts 213 - Angebotsschreiben Ihren Nachlass auf die Summe der angegebenen Lose eintragen!</translation>
    </message>
    <message>
        <source>Note: You must fill in the final amount of your technical supplementary offer on page 3 of Form 213 - Bidding Statement!</source>
        <translation>Hinweis: Sie müssen auf Seite 3 des Formblatts 213 - Angebotsschreiben die Endsumme Ihres technischen Nebenangebots eintragen!</translation>
    </message>
    <message>
        <source>Note: In point 2.1.1 on Form 2001 - Payscale Compliance and Subcontractor Statement you must fill in the surcharges on labor costs!</source>
        <translation>Hinweis: Sie müssen im Formblatt 2001 - Tariftreue- und Nachunternehmererklärung unter Punkt 2.1.1 die Zuschläge auf die Lohnkosten eintragen!</translation>
    </message>
    <message>
        <source>Note: You must check either a) or b) at point 2.1.2. on Form 2001 -  Payscale Compliance and Subcontractor Statement!</source>
        <translation>Hinweis: Sie müssen im Formblatt 2001 -  Tariftreue- und Nachunternehmererklärung unter Punkt 2.1.2. entweder a) oder b) ankreuzen!</translation>
    </message>
    <message>
        <source>Note: In point 2.1.2 on Form 2001 - Payscale Compliance and Subcontractor Statement you must provide information about the costs borne by your foreign employees!</source>
        <translation>Hinweis: Sie müssen im Formblatt 2001 - Tariftreue- und Nachunternehmererklärung unter Punkt 2.1.2 die Kosten angeben, die Ihre ausländischen Beschäftigten tragen!</translation>
    </message>
    <message>
        <source>Note: No particulars provided in form %1 %2.</source>
        <translation>Hinweis: Im Formblatt %1 %2 fehlen Angaben.</translation>
    </message>
    <message>
        <source>Please give particulars concerning the certification of used wood material.</source>
        <translation>Bitte machen Sie Angaben zur Zertifizierung des verwendeten Holzes.</translation>
    </message>
</context>
<context>
    <name>tmrk_mantel</name>
    <message>
        <source>Cover-sheet signature</source>
        <translation>Mantelbogensignatur</translation>
    </message>
    <message>
        <source>The cover-sheet signature could not be made.</source>
        <translation>Fehler beim Erstellen der Mantelbogensignatur.</translation>
    </message>
</context>
<context>
    <name>tmrk_sia</name>
    <message>
        <source>Go the the &quot;contract documents&quot; tab to open and edit the SIA-file.</source>
        <translation>Wechseln Sie zur Registerkarte &quot;Vertragsunterlagen&quot;, um die SIA-Datei zu öffnen und zu bearbeiten.</translation>
    </message>
    <message>
        <source>Verification</source>
        <translation>Prüfung</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>nicht gefunden</translation>
    </message>
    <message>
        <source>in process</source>
        <translation>in Bearbeitung</translation>
    </message>
    <message>
        <source>The SIA file holds the bid&apos;s data in the SIA format.</source>
        <translation>Die SIA-Datei enthält die Angaben zum Angebot im SIA-Format.</translation>
    </message>
</context>
<context>
    <name>tmrk_signature</name>
    <message>
        <source>The cover-sheet signature failed.</source>
        <translation>Die Mantelbogensignatur ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The cover-sheet signature was made. 
Digest = %1</source>
        <translation>Die Mantelbogensignatur wurde erstellt. 
Prüfsumme = %1</translation>
    </message>
</context>
</TS>
