<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CredentialsDialog</name>
    <message>
        <source>Enter credentials</source>
        <translation>Anmeldedaten eingeben</translation>
    </message>
    <message>
        <source>&lt;descriptionLabel&gt;</source>
        <translation>&lt;descriptionLabel&gt;</translation>
    </message>
    <message>
        <source>User&amp;name:</source>
        <translation>&amp;Benutzername:</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Kennwort:</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>Translator</name>
    <message>
        <source>my_language</source>
        <translation>Deutsch</translation>
    </message>
</context>
<context>
    <name>TranslatorTable</name>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Loading translation</source>
        <translation>Übersetzung wird geladen</translation>
    </message>
</context>
<context>
    <name>gui_util::InfoAbout</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>gui_util::Link</name>
    <message>
        <source>Arial</source>
        <translation>Arial</translation>
    </message>
</context>
<context>
    <name>tmrk</name>
    <message>
        <source>Sign</source>
        <translation>Signieren</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <translation>Verschlüsseln</translation>
    </message>
</context>
</TS>
