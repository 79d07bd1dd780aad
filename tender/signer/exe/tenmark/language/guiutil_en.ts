<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Translator</name>
    <message>
        <source>my_language</source>
        <translation>English</translation>
    </message>
</context>
</TS>
