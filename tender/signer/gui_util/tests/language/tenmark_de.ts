<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context><name>MainWindow</name><message><source>Open</source><translation>Öffnen</translation></message></context>
<context><name>tmrk</name><message><source>Award documents</source><translation>Vergabeunterlagen</translation></message></context>
</TS>
