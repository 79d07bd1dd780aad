// The language-text seam and its default: the library's German names of the identifiers.
#include "core/base/language_texts.h"

#include "core/base/byte_string.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

struct Text {
  DWORD number;
  std::string_view text;
};

// Sorted by number. Where an identifier has three numbers they are short, normal and long name.
// 5044 to 5057, 5220, 5221, 5442 and 5443 are the defaults of the certificate extension texts.
constexpr Text kGermanTexts[] = {
    {4597, "CN"},
    {4598, "Name"},
    {4599, "Allgemeiner Name"},
    {4600, "SN"},
    {4601, "Nachname"},
    {4602, "Nachname"},
    {4603, "G"},
    {4604, "Vorname"},
    {4605, "Vornamen"},
    {4606, "SERIALNUMBER"},
    {4607, "Seriennummer"},
    {4608, "Seriennummer des Namens"},
    {4609, "T"},
    {4610, "Titel"},
    {4611, "Titel"},
    {4612, "O"},
    {4613, "Organisation"},
    {4614, "Name der Organisation"},
    {4615, "OU"},
    {4616, "Organisationseinheit"},
    {4617, "Name der Organisationseinheit"},
    {4621, "STREET"},
    {4622, "Straße"},
    {4623, "Straße und Hausnummer"},
    {4624, "PostalCode"},
    {4625, "Postleitzahl"},
    {4626, "Postleitzahl"},
    {4627, "L"},
    {4628, "Ort"},
    {4629, "Name des Ortes"},
    {4630, "ST"},
    {4631, "Bundesland"},
    {4632, "Bundesland oder Provinz"},
    {4633, "C"},
    {4634, "Land"},
    {4635, "Land (Staat)"},
    {4636, "dnQualifier"},
    {4637, "Namenskennung"},
    {4638, "Kennung des eindeutigen Namens"},
    {4639, "Initials"},
    {4640, "Initialen"},
    {4641, "Initialen der Vornamen"},
    {4645, "E"},
    {4646, "E-Mail"},
    {4647, "E-Mail-Adresse"},
    {4648, "Domänenkomponente"},
    {4651, "PostalAddress"},
    {4652, "Postanschrift"},
    {4653, "Postanschrift"},
    {4654, "Pseudonym"},
    {4655, "Pseudonym"},
    {4656, "Pseudonym"},
    {4657, "DateOfBirth"},
    {4658, "Geburtsdatum"},
    {4659, "Geburtsdatum"},
    {4660, "PlaceOfBirth"},
    {4661, "Geburtsort"},
    {4662, "Geburtsort"},
    {4663, "Gender"},
    {4664, "Geschlecht"},
    {4665, "Geschlecht"},
    {4666, "CountryOfCitizenship"},
    {4667, "Staatsangehörigkeit"},
    {4668, "Staatsangehörigkeit"},
    {4669, "CountryOfResidence"},
    {4670, "Wohnsitzland"},
    {4671, "Land des Wohnsitzes"},
    {4672, "NameDistinguisher"},
    {4673, "Namensunterscheidung"},
    {4674, "Unterscheidungsmerkmal des Namens"},
    {4675, "LiabilityLimitationFlag"},
    {4676, "Haftungsbeschränkung"},
    {4677, "Kennzeichen der Haftungsbeschränkung"},
    {4678, "SignatureAttribute"},
    {4679, "Signaturattribut"},
    {4680, "Attribut der Signaturkarte"},
    {4681, "RSA mit RIPEMD-160"},
    {4684, "RSA mit SHA-1"},
    {4687, "SubjectDirectoryAttributes"},
    {4688, "Verzeichnisattribute"},
    {4689, "Verzeichnisattribute des Inhabers"},
    {4690, "SubjectKeyIdentifier"},
    {4691, "Schlüsselkennung des Inhabers"},
    {4692, "Kennung des Schlüssels des Inhabers"},
    {4693, "KeyUsage"},
    {4694, "Schlüsselverwendung"},
    {4695, "Zulässige Verwendung des Schlüssels"},
    {4696, "PrivateKeyUsagePeriod"},
    {4697, "Nutzungszeitraum des Schlüssels"},
    {4698, "Nutzungszeitraum des privaten Schlüssels"},
    {4699, "SubjectAltName"},
    {4700, "Alternativer Name des Inhabers"},
    {4701, "Alternativer Name des Zertifikatsinhabers"},
    {4702, "IssuerAltName"},
    {4703, "Alternativer Name des Ausstellers"},
    {4704, "Alternativer Name des Zertifikatsausstellers"},
    {4705, "BasicConstraints"},
    {4706, "Basiseinschränkungen"},
    {4707, "Basiseinschränkungen des Zertifikats"},
    {4708, "NameConstraints"},
    {4709, "Namenseinschränkungen"},
    {4710, "Einschränkungen der Namen"},
    {4711, "CRLDistributionPoints"},
    {4712, "Sperrlisten-Verteilungspunkte"},
    {4713, "Verteilungspunkte der Sperrlisten"},
    {4714, "CertificatePolicies"},
    {4715, "Zertifikatsrichtlinien"},
    {4716, "Richtlinien des Zertifikats"},
    {4717, "PolicyMappings"},
    {4718, "Richtlinienzuordnungen"},
    {4719, "Zuordnungen der Richtlinien"},
    {4720, "AuthorityKeyIdentifier"},
    {4721, "Schlüsselkennung des Ausstellers"},
    {4722, "Kennung des Schlüssels der Zertifizierungsstelle"},
    {4723, "PolicyConstraints"},
    {4724, "Richtlinieneinschränkungen"},
    {4725, "Einschränkungen der Richtlinien"},
    {4726, "ExtKeyUsage"},
    {4727, "Erweiterte Schlüsselverwendung"},
    {4728, "Erweiterte Verwendung des Schlüssels"},
    {4729, "AuthorityInfoAccess"},
    {4730, "Zugriff auf Ausstellerinformationen"},
    {4731, "Zugriff auf Informationen der Zertifizierungsstelle"},
    {4732, "OCSP"},
    {4733, "OCSP-Dienst"},
    {4734, "Online-Statusabfrage (OCSP)"},
    {4735, "SigGConform"},
    {4736, "Signaturgesetzkonform"},
    {4737, "Konform zum Signaturgesetz"},
    {4738, "DateOfCertGen"},
    {4739, "Erzeugungsdatum"},
    {4740, "Datum der Zertifikatserzeugung"},
    {4741, "Procuration"},
    {4742, "Vertretungsmacht"},
    {4743, "Vertretungsmacht für Dritte"},
    {4744, "Admission"},
    {4745, "Berufszulassung"},
    {4746, "Berufsbezogene Zulassung"},
    {4747, "MonetaryLimit"},
    {4748, "Betragsgrenze"},
    {4749, "Beschränkung des Transaktionswerts"},
    {4750, "DeclarationOfMajority"},
    {4751, "Volljährigkeit"},
    {4752, "Erklärung der Volljährigkeit"},
    {4753, "ICCSN"},
    {4754, "Kartennummer"},
    {4755, "Seriennummer der Chipkarte"},
    {4756, "PKReference"},
    {4757, "Schlüsselreferenz"},
    {4758, "Referenz des öffentlichen Schlüssels"},
    {4759, "Restriction"},
    {4760, "Beschränkung"},
    {4761, "Beschränkung der Nutzung"},
    {4762, "RetrieveIfAllowed"},
    {4763, "Abruf erlaubt"},
    {4764, "Abruf nur mit Erlaubnis"},
    {4765, "RequestedCertificate"},
    {4766, "Angefordertes Zertifikat"},
    {4767, "Angefordertes Zertifikat"},
    {4768, "NamingAuthorities"},
    {4769, "Namensvergabestellen"},
    {4770, "Stellen der Namensvergabe"},
    {4771, "CertInDirSince"},
    {4772, "Im Verzeichnis seit"},
    {4773, "Zertifikat im Verzeichnis seit"},
    {4774, "CertHash"},
    {4775, "Zertifikatshash"},
    {4776, "Hashwert des Zertifikats"},
    {4777, "NameAtBirth"},
    {4778, "Geburtsname"},
    {4779, "Name bei Geburt"},
    {4917, "ArchiveCutoff"},
    {4918, "Archivierungsgrenze"},
    {4920, "Grenze der Archivierung von Sperrinformationen"},
    {4943, "BiometricInfo"},
    {4944, "Biometrische Daten"},
    {4945, "Biometrische Informationen"},
    {4946, "QCStatements"},
    {4947, "QC-Erklärungen"},
    {4948, "Erklärungen zum qualifizierten Zertifikat"},
    {4952, "QcCompliance"},
    {4953, "Qualifiziertes Zertifikat"},
    {4954, "Erklärung über ein qualifiziertes Zertifikat"},
    {4990, "RIPEMD-160"},
    {4993, "SHA-1"},
    {4996, "MD2"},
    {4999, "MD4"},
    {5002, "MD5"},
    {5044, "Server-Authentifizierung"},
    {5045, "Client-Authentifizierung"},
    {5046, "Code-Signatur"},
    {5047, "Sichere Email"},
    {5048, "Zeitstempel"},
    {5049, "OCSP-Signatur"},
    {5050, "EFS Dateisystemverschlüsselung"},
    {5051, "EFS Dateisystemwiederherstellung"},
    {5052, "EnrollmentAgent"},
    {5053, "Smartcard-Anmeldung"},
    {5055,
     "\r\n   Zugriffsmethode=Onlinestatusprotokoll des Zertifikats(1.3.6.1.5.5.7.48.1)\r\n"
     "      Alternativer Name:\r\n         URL="},
    {5056, "[1] Zertifikatsrichtlinie: "},
    {5057,
     "[1,1] Richtlinienqualifierinformationen:\r\n      Richtlinienqualifier Id=CPS (%1)\r\n"},
    {5152, "Private Erweiterung 1"},
    {5153, "Private Erweiterung 2"},
    {5157, "Signaturzeitstempel"},
    {5158, "Inhaltstyp"},
    {5159, "Daten"},
    {5160, "Signierte Daten"},
    {5161, "Verschlüsselte Daten"},
    {5162, "Signaturzeit"},
    {5163, "Hashwert der Nachricht"},
    {5165, "Attributzertifikat"},
    {5172, "Sperrinformationen"},
    {5173, "AdditionalInformation"},
    {5174, "Zusatzinformationen"},
    {5175, "Zusätzliche Informationen"},
    {5180, "Benutzerprinzipalname"},
    {5207, "SHA-256"},
    {5208, "SHA-384"},
    {5209, "SHA-512"},
    {5220, "Währung"},
    {5221, "Betrag"},
    {5442, "Verwendungsbegin:"},
    {5443, "Verwendungsende:"},
    {5485, "RSASSA-PSS"},
    {5497, "SHA-224"},
};

constexpr bool IsSorted() {
  for (std::size_t i = 1; i < std::size(kGermanTexts); ++i)
    if (kGermanTexts[i - 1].number >= kGermanTexts[i].number) return false;
  return true;
}
static_assert(IsSorted());

CqemLanguageTexts*& Installed() noexcept {
  static CqemLanguageTexts* texts = nullptr;
  return texts;
}

}  // namespace

DWORD CqemGermanTexts::FindText(DWORD number, CqemString& out) const noexcept {
  const auto* it = std::lower_bound(std::begin(kGermanTexts), std::end(kGermanTexts), number,
                                    [](const Text& t, DWORD n) { return t.number < n; });
  if (it == std::end(kGermanTexts) || it->number != number) return 0;
  return out.SetBytes(it->text.data(), static_cast<DWORD>(it->text.size())) == 1 ? QEM_S_OK
                                                                                 : QEM_E_MEMORY;
}

DWORD CqemGermanTexts::GetLanguageCode(CqemString& out) const noexcept {
  return QEM_E_NOT_INITIALIZED;
}

CqemLanguageTexts& CqemGetLanguageTexts() noexcept {
  static CqemGermanTexts german;
  CqemLanguageTexts* texts = Installed();
  return texts ? *texts : german;
}

void CqemSetLanguageTexts(CqemLanguageTexts* texts) noexcept { Installed() = texts; }

CqemString CqemTextOrDefault(DWORD number, std::span<const CqemDefaultText> defaults) {
  CqemString out;
  if (CqemGetLanguageTexts().FindText(number, out) == QEM_S_OK && !out.IsEmpty()) return out;
  out.Free();
  for (const CqemDefaultText& entry : defaults)
    if (entry.number == number) return CqemString(entry.text);
  return out;
}
