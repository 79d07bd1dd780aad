/*
 * Takes a receipt apart and checks its two proofs, the time-stamp token and the service's
 * signature. Construction does all the parsing: the headers are tested, the whole text is read and
 * split at the MIME boundary, and message, token, file name and signature are cut out of the
 * pieces. The checks run later on those stored strings, and the stamp check reads the receipted
 * file anew. checkStampToken() and hashMatches() keep no state and serve the signature objects as
 * well.
 */
#include "tender/signer/bid/receipt.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cstring>

#include <vector>

#include "tender/libs/doc/pelmo_doc.h"
#include "tender/signer/bid/certificate_subject.h"
#include "tender/signer/bid/signer_check.h"

extern "C" TSHandle createPelmoTS();

namespace tenmark {

namespace {

// Its tr() translates in the context the texts are filed under.
class ReceiptTexts {
  Q_DECLARE_TR_FUNCTIONS(tenmark::Exception)
};

constexpr int kHeaderLines = 12;
constexpr int kHeaderCharacters = 1000;

// Reads lines until every needle was seen (any letter case) or a line begins with "--"; with
// limits, also stops after 12 lines or 1000 characters. Seeks back to 0.
bool headerNames(QIODevice& device, const QStringList& needles, bool limited) {
  QTextStream stream(&device);
  std::vector<bool> seen(static_cast<std::size_t>(needles.size()), false);
  int lines = 0;
  qsizetype characters = 0;
  bool all = false;
  while (!stream.atEnd() && !all) {
    const QString line = stream.readLine();
    if (line.startsWith(QLatin1String("--"))) break;
    // The needles may turn up on different lines and in any order, since a hit stays marked in
    // seen.
    for (qsizetype i = 0; i < needles.size(); ++i)
      if (line.contains(needles[i], Qt::CaseInsensitive)) seen[static_cast<std::size_t>(i)] = true;
    all = std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
    characters += line.size();
    // Tested after the search, so a needle on the 12th line still counts.
    if (limited && (++lines >= kHeaderLines || characters >= kHeaderCharacters)) break;
  }
  // The text stream reads ahead of the lines it returns, so the device is put back for readText()
  // to get the whole text.
  device.seek(0);
  return all;
}

QString hashName(const PelmoOid_C& oid) {
  std::vector<unsigned> c(oid.components, oid.components + oid.count);
  const std::vector<unsigned> sha1{1, 3, 14, 3, 2, 26};
  if (c == sha1) return QStringLiteral("SHA1");
  // These names share their first eight arcs and differ in the ninth: 2.16.840.1.101.3.4.2.3 gives
  // SHA512.
  if (c.size() == 9 && std::equal(c.begin(), c.begin() + 8, std::vector<unsigned>{2, 16, 840, 1, 101, 3, 4, 2}.begin())) {
    switch (c[8]) {
      case 1: return QStringLiteral("SHA256");
      case 2: return QStringLiteral("SHA384");
      case 3: return QStringLiteral("SHA512");
      default: break;
    }
  }
  return {};
}

// Sets out only on success. An empty or unknown algorithm name gives false, as does a file that
// cannot be opened or read.
bool fileHash(const QString& path, const QString& algorithm, QByteArray& out) {
  QCryptographicHash::Algorithm kind;
  if (algorithm == "SHA1") kind = QCryptographicHash::Sha1;
  else if (algorithm == "SHA256") kind = QCryptographicHash::Sha256;
  else if (algorithm == "SHA384") kind = QCryptographicHash::Sha384;
  else if (algorithm == "SHA512") kind = QCryptographicHash::Sha512;
  else return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QCryptographicHash hash(kind);
  if (!hash.addData(&file)) return false;
  out = hash.result();
  return true;
}

struct StampVisit {
  StampCheck* check;
  int good = 0;
  int bad = 0;
};

void reportStamp(void* context, const void* record) {
  auto* visit = static_cast<StampVisit*>(context);
  const auto* signer = static_cast<const TSSignerRecord*>(record);
  // One flag is enough to make a signer bad, and each record raises exactly one of the two
  // counters.
  if (signer->certificateNotFound || signer->signatureInvalid || signer->imprintMismatch ||
      signer->tstInfoDigestMismatch || signer->statusNotGranted || signer->signerNotTimeStamping) {
    ++visit->bad;
  } else {
    ++visit->good;
  }
  // Set for a bad signer too; with several records the name of the last one remains.
  visit->check->signer = certificateSubjectText(signer->certificate);
}

CertHandle noCertificate(void*, const char*, int, const char*, int) { return {nullptr, nullptr}; }

const P7SignerVisitorFunctions kStampVisitor{&reportStamp, &noCertificate};

unsigned memorySize(void* object) { return static_cast<unsigned>(static_cast<QByteArray*>(object)->size()); }
unsigned memoryRead(void* object, unsigned offset, void* buffer, unsigned length) {
  const QByteArray& bytes = *static_cast<QByteArray*>(object);
  // Has to precede the unsigned subtraction below, which would wrap for an offset past the end.
  if (offset >= static_cast<unsigned>(bytes.size())) return 0;
  const unsigned n = std::min(length, static_cast<unsigned>(bytes.size()) - offset);
  if (buffer) std::memcpy(buffer, bytes.constData() + offset, n);
  return n;
}
void memoryNoRef(void*) {}
const void* const kMemoryInput[] = {reinterpret_cast<const void*>(&memorySize), reinterpret_cast<const void*>(&memoryRead),
                                    reinterpret_cast<const void*>(&memoryNoRef), reinterpret_cast<const void*>(&memoryNoRef)};

// Lengths below 128 take one byte. Others take 0x80 plus the number of length bytes, then the
// length with its high byte first: for 300, which is 0x012C, the loop puts in 2C, then 01 in front
// of it, and the result is 82 01 2C.
QByteArray derLength(qsizetype n) {
  QByteArray out;
  if (n < 0x80) return QByteArray(1, static_cast<char>(n));
  while (n > 0) {
    out.prepend(static_cast<char>(n & 0xFF));
    n >>= 8;
  }
  return QByteArray(1, static_cast<char>(0x80 | out.size())) + out;
}

// A bare token (the ContentInfo) as the response the library reads: status granted, then the token.
QByteArray grantedResponse(const QByteArray& token) {
  // The five bytes in front count towards the outer length: a token of 1000 bytes makes a body of
  // 1005, so the response starts with 30 82 03 ED.
  const QByteArray body = QByteArray::fromHex("3003020100") + token;
  return QByteArray(1, '\x30') + derLength(body.size()) + body;
}

}  // namespace

SmimeMessage::SmimeMessage(QIODevice& device) {
  if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
    throw io::IOException(ReceiptTexts::tr("Internal I/O error."));
  if (!headerNames(device, {QStringLiteral("Content-Type: Multipart/signed;")}, true))
    throw io::FormatException(ReceiptTexts::tr("Source damaged or not an S/MIME message."));
  readText(device);
}

void SmimeMessage::readText(QIODevice& device) {
  // Latin-1 maps each byte to one character, so toLatin1() in checkSignature() gives back the same
  // bytes.
  text = QString::fromLatin1(device.readAll());
  // Each search runs only if the one before found something. boundary="abc" gives the delimiter
  // --abc; without a quoted value the delimiter is empty and part() returns null for every index.
  const qsizetype at = text.indexOf(QLatin1String("boundary"));
  const qsizetype open = at < 0 ? -1 : text.indexOf('"', at);
  const qsizetype close = open < 0 ? -1 : text.indexOf('"', open + 1);
  delimiter = close < 0 ? QString() : "--" + text.mid(open + 1, close - open - 1);
}

QString SmimeMessage::part(int i) const {
  if (delimiter.isEmpty()) return {};
  // Piece 0 is the header text, because the boundary parameter in it lacks the two leading dashes;
  // the body parts follow from index 1.
  const QStringList parts = text.split(delimiter, Qt::SkipEmptyParts);
  return i < parts.size() ? parts[i] : QString();
}

Receipt::Receipt(QIODevice& device, const QString& folder) {
  if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
    throw io::IOException(ReceiptTexts::tr("Internal I/O error."));
  // An open device may stand anywhere, and headerNames() reads from the current position.
  device.seek(0);
  if (!headerNames(device, {QStringLiteral("Subject: Empfangsbestaetigung"), QStringLiteral("Content-Type: multipart/signed;")},
                   false))
    throw io::FormatException(ReceiptTexts::tr("Source damaged or not a receipt."));
  readText(device);
  const QString armoured = part(1);
  const QString begin = QStringLiteral("-----BEGIN TIMESTAMP-----"), end = QStringLiteral("-----END TIMESTAMP-----");
  const qsizetype beginAt = armoured.indexOf(begin);
  const qsizetype endAt = beginAt < 0 ? -1 : armoured.indexOf(end, beginAt);
  if (beginAt < 0 || endAt < 0)
    throw io::FormatException(ReceiptTexts::tr("Source damaged or not a receipt."));
  const QString head = armoured.left(beginAt);
  // The message starts behind the last line that ends in '=', so "Text=\r\nHello" gives "Hello";
  // the 3 skips '=', CR and LF. Without such a line the whole head is the message.
  const qsizetype assignment = head.lastIndexOf(QLatin1String("=\r\n"));
  m_message = (assignment < 0 ? head : head.mid(assignment + 3)).trimmed();
  m_token = armoured.mid(beginAt + begin.size(), endAt - beginAt - begin.size()).trimmed();
  // A tail such as Name="bid.zip" splits at '=' and leaves bid.zip once the quotes are removed.
  // Without '=' the name is empty and the constructor throws further down.
  const QStringList sections = armoured.mid(endAt + end.size()).trimmed().split('=');
  m_fileName = sections.size() > 1 ? QString(sections[1]).remove('"').trimmed() : QString();
  const QStringList bodies = part(2).split(QLatin1String("\r\n\r\n"), Qt::SkipEmptyParts);
  // Searched from the end, because the part's own headers come first and the signature is its last
  // block with content.
  for (auto it = bodies.rbegin(); it != bodies.rend(); ++it)
    if (!it->trimmed().isEmpty()) {
      m_signatureBody = it->trimmed();
      break;
    }
  // Resolved against the receipt's own folder, whatever the program's working folder is.
  m_fileInfo = QFileInfo(QDir(folder), m_fileName);
  const QString path = QDir::fromNativeSeparators(m_fileInfo.absoluteFilePath());
  m_fileInfo = QFileInfo(path);
  // The empty name needs its own test: resolved against the folder it yields the folder itself,
  // for which exists() can be true.
  if (m_fileName.isEmpty() || !m_fileInfo.exists())
    throw io::IOException(ReceiptTexts::tr("File not found:\n%1").arg(path));
}

StampCheck Receipt::checkStamp() const {
  return checkStampToken(QByteArray::fromBase64(m_token.toLatin1()), m_fileInfo.absoluteFilePath());
}

StampCheck checkStampToken(const QByteArray& token, const QString& filePath) {
  StampCheck check;
  // The input table reads through the address of this local, so it has to live until ts is
  // released. Its content may be replaced by the wrapped form.
  QByteArray der = token;
  TSHandle ts = createPelmoTS();
  if (!ts.object) return check;
  ts.functions->addRef(ts.object);
  // Tried as a complete response first, and wrapped as a bare token only when that fails.
  bool loaded = ts.functions->load(ts.object, PelmoInput_C{&der, kMemoryInput});
  if (!loaded) {
    der = grantedResponse(der);
    loaded = ts.functions->load(ts.object, PelmoInput_C{&der, kMemoryInput});
  }
  if (loaded) {
    check.read = true;
    check.time = ts.functions->getTime(ts.object);
    QByteArray hash;
    // A file that cannot be hashed skips the verification: read and time are set, but signer stays
    // empty and hashMatches false.
    const bool hashed = fileHash(filePath, hashName(ts.functions->getDigestAlgorithm(ts.object)), hash);
    StampVisit visit{&check};
    if (hashed)
      ts.functions->verify(ts.object, &visit, &kStampVisitor, reinterpret_cast<const unsigned char*>(hash.constData()),
                           static_cast<int>(hash.size()));
    // The verdict comes from the counters, and good must be above 0 because a run that reports no
    // signer has no bad one either.
    check.hashMatches = hashed && visit.good > 0 && visit.bad == 0;
  }
  ts.functions->release(ts.object);
  return check;
}

bool Receipt::checkSignature() const {
  SignerCheck check;
  return check.check(part(1).trimmed().toLatin1(), QByteArray::fromBase64(m_signatureBody.toLatin1()));
}

bool hashMatches(const QByteArray& digestInfo, const QString& algorithm, const QByteArray& messageDigest) {
  int offset = 0;
  if (algorithm == "SHA1" || algorithm == "RIPEMD160") offset = 15;
  else if (algorithm == "SHA256" || algorithm == "SHA384" || algorithm == "SHA512") offset = 19;
  else if (algorithm == "MD5") offset = 18;
  else return false;
  // Guards the index in the next statement, and also turns away an empty DigestInfo.
  if (digestInfo.size() <= offset) return false;
  // The byte in front of the hash is the DER length of the octet string. For SHA256 it stands at
  // index 18 and holds 32, so at least 51 bytes are required. The cast keeps values from 128 up
  // from turning negative.
  const int length = static_cast<unsigned char>(digestInfo[offset - 1]);
  if (digestInfo.size() < offset + length) return false;
  return digestInfo.mid(offset, length) == messageDigest;
}

}  // namespace tenmark
