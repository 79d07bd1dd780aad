<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context><name>Translator</name>
<message><source>my_language</source><translation>Deutsch</translation></message>
</context>
<context><name>tmrk_content</name>
<message><source>Procedure No.: %1
Procedure name: %2 %3

Award No.:%4
Award name: %5

Total amount of bid incl VAT: %6 EUR
The appended documents are a constituent component of the contract.
The electronic signature is valid for all components of the bid.</source><translation>Vergabenummer: %1
Bezeichnung der Vergabe: %2 %3

Losnummer:%4
Bezeichnung des Loses: %5

Gesamtbetrag des Angebots inkl. MwSt.: %6 EUR
Die beigefügten Dokumente sind Bestandteil des Vertrags.
Die elektronische Signatur gilt für alle Bestandteile des Angebots.</translation></message>
</context>
</TS>
