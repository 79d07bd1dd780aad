<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context><name>Translator</name>
<message><source>my_language</source><translation>Deutsch</translation></message>
</context>
<context><name>TranslatorTable</name>
<message><source>Default</source><translation>Standard</translation></message>
<message><source>Loading translation</source><translation>Übersetzung wird geladen</translation></message>
</context>
</TS>
