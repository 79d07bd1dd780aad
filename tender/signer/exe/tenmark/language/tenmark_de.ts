<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context><name>tmrk</name>
<message><source>Award documents</source><translation>Vergabeunterlagen</translation></message>
<message><source>Contract documents</source><translation>Vertragsunterlagen</translation></message>
<message><source>OK</source><translation>OK</translation></message>
<message><source>Open ten-mark</source><translation>ten-mark öffnen</translation></message>
</context>
<context><name>MainWindow</name>
<message><source>readonly</source><translation>schreibgeschützt</translation></message>
<message><source>Encrypted</source><translation>Verschlüsselt</translation></message>
<message><source>Receipt</source><translation>Quittung</translation></message>
</context>
<context><name>UpdateChecker</name>
<message><source>Update</source><translation>Aktualisierung</translation></message>
<message><source>Your version of %1 is up to date.</source><translation>Ihre Version von %1 ist aktuell.</translation></message>
<message><source>Downloading setup file...</source><translation>Setup-Datei wird geladen...</translation></message>
<message><source>Update &amp;now</source><translation>&amp;Jetzt aktualisieren</translation></message>
<message><source>Update &amp;later</source><translation>&amp;Später aktualisieren</translation></message>
</context>
</TS>
