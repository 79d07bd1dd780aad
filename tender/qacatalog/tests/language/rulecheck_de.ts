<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context><name>QAActions</name>
<message><source>&amp;File</source><translation>&amp;Datei</translation></message>
<message><source>&amp;Edit</source><translation>&amp;Bearbeiten</translation></message>
<message><source>&amp;Help</source><translation>&amp;Hilfe</translation></message>
<message><source>&amp;Language</source><translation>&amp;Sprache</translation></message>
<message><source>About %1...</source><translation>Über %1...</translation></message>
</context>
<context><name>MainWnd</name>
<message><source>Save</source><translation>Speichern</translation></message>
<message><source>Zuzuz Adedozu</source><translation>Fragenkatalog</translation></message>
<message><source>About %1</source><translation>Über %1</translation></message>
</context>
</TS>
