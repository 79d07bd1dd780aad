<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>tmrk</name>
    <message>
        <source>The file is no certificate.</source>
        <translation>Die Datei ist kein Zertifikat.</translation>
    </message>
    <message>
        <source>The certificate may not be used for encryption.</source>
        <translation>Das Zertifikat darf nicht zur Verschlüsselung verwendet werden.</translation>
    </message>
    <message>
        <source>The certificate&apos;s issuer is not trusted.</source>
        <translation>Dem Aussteller des Zertifikats wird nicht vertraut.</translation>
    </message>
    <message>
        <source>The certificate is not valid now.</source>
        <translation>Das Zertifikat ist derzeit nicht gültig.</translation>
    </message>
    <message>
        <source>The certificate has been revoked.</source>
        <translation>Das Zertifikat wurde gesperrt.</translation>
    </message>
    <message>
        <source>Loading recipient list</source>
        <translation>Empfängerliste wird geladen</translation>
    </message>
    <message>
        <source>Information on recipient</source>
        <translation>Informationen zum Empfänger</translation>
    </message>
    <message>
        <source>Issued to: %1

Issued from: %2

Valid from: %3

Valid until: %4</source>
        <translation>Ausgestellt für: %1

Ausgestellt von: %2

Gültig ab: %3

Gültig bis: %4</translation>
    </message>
</context>
<context>
    <name>tmrk_help</name>
    <message>
        <source>The ten-mark document is encrypted for this recipient.</source>
        <translation>Das ten-mark-Dokument ist für diesen Empfänger verschlüsselt.</translation>
    </message>
</context>
</TS>
