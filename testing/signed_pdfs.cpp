// Outside-made signed PDFs: pdfsig with an NSS database of the test PKI's signer, openssl cms
// over ranges cut here, incremental updates and qpdf's encryption.
#include "testing/signed_pdfs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace qem::testing {

namespace {

namespace fs = std::filesystem;

// Builds signed, altered and encrypted PDFs and pairs each with the verdict expected of it. A file
// signed here takes two stages: ClassicPdf or AppendUpdate lays out objects with zeros for the
// ranges and the value, then FillPlaceholder writes both in place, calling a ValueMaker over the
// covered bytes. The tools exchange data through files in the caller's folder, where the NSS
// database and the time stamp settings are made once and used again. Later cases start from files
// that earlier ones wrote, so the order of the steps counts.
constexpr char kNickname[] = "Erika Mustermann";
// Room for a value of 8192 bytes, two digits each. SignatureDictionary writes this many zeros and
// FillPlaceholder computes the hole's end from the same number, so the two stay in step.
constexpr std::size_t kHoleHexDigits = 16384;
// 45 characters, the same width as the array FillPlaceholder prints over it. A different width
// would shift every byte behind it and make the cross-reference offsets wrong.
constexpr char kRangePlaceholder[] = "[0000000000 0000000000 0000000000 0000000000]";

const char* const kContent = "BT /F1 18 Tf 20 100 Td (Angebot 4711) Tj ET";
const char* const kChangedContent = "BT /F1 18 Tf 20 100 Td (Angebot 9999) Tj ET";

// /Length counts the data alone; the line break before endstream is not part of it.
std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The NSS database of folder: Erika's key and chain, the RSA root trusted.
std::string NssDatabase(const std::string& folder) {
  const std::string db = folder + "/nssdb";
  // cert9.db is the certificate file of an NSS database in the sql: format. When it is there, the
  // database is taken as complete and nothing is imported again.
  if (fs::exists(db + "/cert9.db")) return "sql:" + db;
  fs::create_directories(db);
  auto run = [](const std::vector<std::string>& args) {
    const CommandResult r = RunCommand(args);
    EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.output;
  };
  run({"certutil", "-N", "-d", "sql:" + db, "--empty-password"});
  // -W gives the password of the PKCS #12 file, -K the database's own, which is empty because the
  // database was made with --empty-password. The import also brings the nickname that pdfsig's
  // -nick looks for.
  run({"pk12util", "-i", PkiFile(kSignerP12), "-d", "sql:" + db, "-W", TestPin(), "-K", ""});
  run({"certutil", "-A", "-d", "sql:" + db, "-n", "Test Root", "-t", "CT,C,C", "-i", PkiFile(kRootRsaCert)});
  return "sql:" + db;
}

// The defaults give an ordinary signature over the whole file but its /Contents string. Time
// stamps take the same options, but SignatureDictionary leaves out the name for them.
struct OpensslOptions {
  bool name = true;
  int docMdp = 0;             // a certification of this level
  // Offset of the first covered byte: with 10, the file's first ten bytes are signed by nobody.
  std::int64_t rangeStart = 0;
  bool holeSpansDictionary = false;  // the hole is the whole signature dictionary
  // Put straight after "6 0 R" inside the brackets, so the text has to begin with a blank, as in "
  // 8 0 R".
  std::string moreAnnots;            // further entries of the page's /Annots
  bool orphan = false;               // neither the form nor the page holds the signed field
};

// Two lower-case digits per byte, high half first: the byte 0x3A becomes "3a".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

// The value over the bytes a signature covers.
using ValueMaker = std::function<std::string(const std::string& signedBytes)>;

// Fills the last range placeholder of pdf: the ranges start at start and leave out the hole
// from open to close (both delimiters; by default the last /Contents string), and the value
// made over the bytes they cover goes into that string.
std::string FillPlaceholder(std::string pdf, const ValueMaker& value, std::int64_t start = 0,
                            std::size_t open = std::string::npos, std::size_t close = std::string::npos) {
  // Index of the "<" that opens the value. The "<" in the search keeps the page's "/Contents 4 0
  // R" from matching, and searching from the end finds the signature appended last.
  const std::size_t contents = pdf.rfind("/Contents <") + 10;
  if (open == std::string::npos) {
    open = contents;
    // Index of the closing ">": with "<" at 1000, the digits fill 1001 to 17384 and ">" stands at
    // 17385.
    close = contents + kHoleHexDigits + 1;
  }
  // Pairs of offset and length. With start 0, open 1000, close 17385 and a file of 20000 bytes
  // they are 0 1000 17386 2614, and the hole with both its delimiters belongs to neither range.
  const std::int64_t r[4] = {start, static_cast<std::int64_t>(open) - start, static_cast<std::int64_t>(close + 1),
                             static_cast<std::int64_t>(pdf.size() - close - 1)};
  char ranges[64];
  // Numbers are padded with blanks on the right to ten places, so the array keeps the
  // placeholder's length and no offset computed above moves.
  std::snprintf(ranges, sizeof ranges, "[%-10lld %-10lld %-10lld %-10lld]", static_cast<long long>(r[0]),
                static_cast<long long>(r[1]), static_cast<long long>(r[2]), static_cast<long long>(r[3]));
  // The ranges have to be in place before the value is made: /ByteRange normally lies in the
  // covered bytes, and writing it afterwards would break the signature. Filling also uses up the
  // placeholder, so in a later update only the new one is found.
  pdf.replace(pdf.rfind(kRangePlaceholder), std::string(kRangePlaceholder).size(), ranges);
  const std::string hex = Hex(value(pdf.substr(static_cast<std::size_t>(r[0]), static_cast<std::size_t>(r[1])) +
                                    pdf.substr(static_cast<std::size_t>(r[2]), static_cast<std::size_t>(r[3]))));
  // A longer value would run over the closing delimiter and the bytes after it.
  EXPECT_LE(hex.size(), kHoleHexDigits);
  // Replaces as many zeros as the value has digits, so the file's length stays the same and the
  // remaining zeros are padding. An empty value leaves the hole all zeros. The value goes into the
  // /Contents string even when the hole is the whole dictionary.
  pdf.replace(contents + 1, hex.size(), hex);
  return pdf;
}

// A detached CMS signature by Erika's key (or another signer's of the test PKI), made by
// openssl cms.
ValueMaker OpensslSigner(const std::string& folder, std::string_view cert = kSignerCert,
                         std::string_view key = kSignerKey) {
  // cert and key are kept as views, so the text they point to must outlive the maker. Each call
  // overwrites the same two files in folder.
  return [folder, cert, key](const std::string& bytes) {
    const std::string content = folder + "/openssl-content.bin", p7s = folder + "/openssl.p7s";
    WriteWholeFile(content, bytes);
    const CommandResult signedValue =
        RunCommand({"openssl", "cms", "-sign", "-binary", "-outform", "DER", "-md", "sha256", "-in", content, "-signer",
                    PkiFile(cert), "-inkey", PkiFile(key), "-certfile", PkiFile(kIntermediateCert), "-out",
                    p7s});
    EXPECT_EQ(signedValue.exitCode, 0) << signedValue.output;
    return ReadWholeFile(p7s);
  };
}

// A time stamp authority of its own, outside the test PKI: its self-signed certificate (with
// timeStamping) and key, made in folder on first use.
std::pair<std::string, std::string> ForeignAuthority(const std::string& folder) {
  const std::string cert = folder + "/foreign-tsa.pem", key = folder + "/foreign-tsa.key";
  if (!fs::exists(cert)) {
    const CommandResult made =
        RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                    "3650", "-subj", "/CN=Fremder Zeitstempeldienst", "-addext", "extendedKeyUsage=critical,timeStamping"});
    EXPECT_EQ(made.exitCode, 0) << made.output;
  }
  return {cert, key};
}

// An RFC 3161 token made by openssl ts over the bytes (or, with other, over other bytes than
// those it is put over): by the test PKI's time stamp authority, or with foreign by one of its
// own.
ValueMaker OpensslTimeStamper(const std::string& folder, const std::string& other = {}, bool foreign = false) {
  return [folder, other, foreign](const std::string& bytes) {
    // Each authority has its own settings file, but both count in one serial file.
    const std::string config = folder + (foreign ? "/foreign-tsa.cnf" : "/tsa.cnf"), serial = folder + "/tsa_serial";
    if (!fs::exists(config)) {
      const auto [cert, key] = foreign ? ForeignAuthority(folder) : std::pair{PkiFile(kTsaCert), PkiFile(kTsaKey)};
      // Only the test PKI's authority names a further certificate for the token; the foreign one
      // is self-signed and has no chain to add.
      WriteWholeFile(config, "[tsa]\ndefault_tsa = t\n[t]\nserial = " + serial + "\nsigner_cert = " + cert +
                                 (foreign ? std::string() : "\ncerts = " + PkiFile(kIntermediateCert)) +
                                 "\nsigner_key = " + key +
                                 "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\ndigests = sha256\n"
                                 "ess_cert_id_alg = sha256\n");
      // openssl ts raises the number with each token. Writing the file only when it is missing
      // keeps the second authority's settings from setting the count back to 01.
      if (!fs::exists(serial)) WriteWholeFile(serial, "01\n");
    }
    const std::string data = folder + "/stamp-content.bin", query = folder + "/stamp.tsq", token = folder + "/stamp.tst";
    // With other given, the token itself is sound, but its digest belongs to other bytes than the
    // ranges cover.
    WriteWholeFile(data, other.empty() ? bytes : other);
    // -cert asks the authority to put its certificate into the token, so a reader can check it
    // from the PDF alone.
    const CommandResult asked = RunCommand({"openssl", "ts", "-query", "-data", data, "-sha256", "-cert", "-out", query});
    EXPECT_EQ(asked.exitCode, 0) << asked.output;
    const CommandResult reply =
        RunCommand({"openssl", "ts", "-reply", "-config", config, "-queryfile", query, "-token_out", "-out", token});
    EXPECT_EQ(reply.exitCode, 0) << reply.output;
    return ReadWholeFile(token);
  };
}

// A signature dictionary with the placeholders: a signature (optionally certifying) or a
// document time stamp.
std::string SignatureDictionary(bool timeStamp, bool name = true, int docMdp = 0,
                                const std::string& signer = "Erika Mustermann") {
  std::string signature = timeStamp ? "<< /Type /DocTimeStamp /Filter /Adobe.PPKLite /SubFilter /ETSI.RFC3161 "
                                    : "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached ";
  if (name && !timeStamp) signature += "/Name (" + signer + ") ";
  if (!timeStamp) signature += "/Reason (Angebot) /M (D:20261228101500+01'00') ";
  // Level 0 means no certification. For any other level OnePageSignedPdf also points the catalog's
  // /Perms at this dictionary.
  if (docMdp)
    signature += "/Reference [<< /Type /SigRef /TransformMethod /DocMDP /TransformParams << /Type /TransformParams /P " +
                 std::to_string(docMdp) + " /V /1.2 >> >>] ";
  return signature + "/ByteRange " + kRangePlaceholder + " /Contents <" + std::string(kHoleHexDigits, '0') + "> >>";
}

// A one-page PDF whose field 6 holds the value the maker gives over the ranges the options give.
std::string OnePageSignedPdf(const OpensslOptions& o, bool timeStamp, const ValueMaker& value) {
  // Object numbers follow from the position in the list given to ClassicPdf: catalog 1, pages 2,
  // page 3, content 4, font 5, field 6, signature 7. The references in the texts rely on this
  // order. An orphan drops field 6 from both the form and the page, though the object itself stays
  // in the file.
  const std::string catalog =
      std::string("<< /Type /Catalog /Pages 2 0 R ") +
      (o.orphan ? "" : "/AcroForm << /Fields [6 0 R] /SigFlags 3 >> ") + (o.docMdp ? "/Perms << /DocMDP 7 0 R >> " : "") +
      ">>";
  std::string pdf = ClassicPdf(
      {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> " +
           (o.orphan ? std::string() : "/Annots [6 0 R" + o.moreAnnots + "] ") + ">>",
       Stream(kContent), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       std::string("<< /FT /Sig /T (") + (timeStamp ? "Zeitstempel" : "Unterschrift") +
           ") /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R /V 7 0 R >>",
       SignatureDictionary(timeStamp, o.name, o.docMdp)});
  if (!o.holeSpansDictionary) return FillPlaceholder(pdf, value, o.rangeStart);
  // Adding 8 skips "7 0 obj" and its line break, so open is the first "<" of the dictionary. The
  // end is the second ">" of the ">>" before endobj, so the ranges leave out the whole dictionary,
  // its /ByteRange and /Name included.
  const std::size_t open = pdf.find("7 0 obj\n") + 8;
  return FillPlaceholder(pdf, value, o.rangeStart, open, pdf.find(">>\nendobj", open) + 1);
}

// A one-page PDF signed by openssl cms over the ranges the options give.
std::string OpensslSignedPdfWith(const std::string& folder, const OpensslOptions& o) {
  return OnePageSignedPdf(o, false, OpensslSigner(folder));
}

std::string Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder + "/" + name;
  WriteWholeFile(path, bytes);
  return path;
}

}  // namespace

std::string OpensslSignedPdf(const std::string& folder, int docMdp, const std::string& moreAnnots) {
  OpensslOptions options;
  options.docMdp = docMdp;
  options.moreAnnots = moreAnnots;
  return OpensslSignedPdfWith(folder, options);
}

std::string OpensslSignedVariant(const std::string& folder, SignedVariant variant) {
  // An empty value: FillPlaceholder still writes the ranges but leaves the zeros of /Contents as
  // they are.
  const ValueMaker unfilled = [](const std::string&) { return std::string(); };
  OpensslOptions options;
  options.orphan = variant == SignedVariant::kOrphan || variant == SignedVariant::kOrphanNotHex;
  if (variant == SignedVariant::kUnfilled) return OnePageSignedPdf(options, false, unfilled);
  std::string pdf = OpensslSignedPdfWith(folder, options);
  const std::size_t open = pdf.rfind("/Contents <") + 10, close = pdf.find('>', open);
  // The last digit before ">" is padding, as the value does not fill the hole. It lies outside the
  // ranges, so the signed bytes are unchanged.
  if (variant == SignedVariant::kPaddingNotHex) pdf[close - 1] = 'x';
  // The thirtieth digit, in the fifteenth byte of the value itself. This too is inside the hole,
  // so the ranges and the covered bytes stay as they were.
  if (variant == SignedVariant::kOrphanNotHex) pdf[open + 30] = 'g';
  if (variant != SignedVariant::kSecondSigner && variant != SignedVariant::kSignedThenUnfilled) return pdf;
  const bool second = variant == SignedVariant::kSecondSigner;
  // The catalog and the page are given anew so that both list field 8 beside field 6; leaving out
  // 6 would drop the first signature's field. Signature 9 comes last, and its placeholders are the
  // ones FillPlaceholder finds.
  const std::string update = AppendUpdate(
      pdf, {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 8 0 R] /SigFlags 3 >> >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
                ">> /Annots [6 0 R 8 0 R] >>"},
            {8, "<< /FT /Sig /T (Zweite) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R /V 9 0 R >>"},
            {9, SignatureDictionary(false, true, 0, second ? "Karla Kartenfrau" : "Erika Mustermann")}});
  // Both variants differ only in this maker and in the signer's name: the second is either signed
  // with the other key or left as zeros with its ranges set.
  return FillPlaceholder(update, second ? OpensslSigner(folder, kCardCert, kCardKey) : unfilled);
}

std::string UnsignedPdf(bool emptyField) {
  const std::string catalog = emptyField ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>"
                                         : "<< /Type /Catalog /Pages 2 0 R >>";
  std::vector<std::string> objects = {
      catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
                  ">> >>") +
          (emptyField ? " /Annots [6 0 R]" : "") + " >>",
      Stream(kContent), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  // Becomes object 6, the number the catalog and the page name in this case. Without /V the field
  // counts as unsigned, so pdfsig can fill it later.
  if (emptyField) objects.push_back("<< /FT /Sig /T (Leer) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R >>");
  return ClassicPdf(objects);
}

bool PdfsigSign(const std::string& folder, const std::string& input, const std::string& output,
                const std::string& field, bool fill, const std::string& ownerPassword) {
  // The first call in a folder also makes the NSS database, before pdfsig runs.
  std::vector<std::string> args = {"pdfsig", "-nssdir", NssDatabase(folder), "-nick", kNickname, "-reason", "Angebot"};
  if (fill) {
    // -sign fills a field the file already has; -add-signature below makes a new one under the
    // given name.
    args.insert(args.end(), {"-sign", field});
  } else {
    args.insert(args.end(), {"-add-signature", "-new-signature-field-name", field});
  }
  if (!ownerPassword.empty()) args.insert(args.end(), {"-opw", ownerPassword});
  args.insert(args.end(), {input, output});
  const CommandResult r = RunCommand(args);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // A failure is recorded as a test failure and also returned, so a caller may ignore the result
  // and go on.
  return r.exitCode == 0 && fs::exists(output);
}

namespace {

// The value after a key of the trailer: its number ("/Size 12"), or with reference its indirect
// reference ("/Root 1 0 R"); empty when the key is not followed by one.
std::string TrailerValue(const std::string& tail, const std::string& key, bool reference) {
  const std::size_t at = tail.find(key);
  if (at == std::string::npos) return {};
  std::size_t p = at + key.size();
  // blanks and digits each move p over a run of their characters and tell whether there was at
  // least one.
  const auto blanks = [&] {
    const std::size_t start = p;
    while (p < tail.size() && std::isspace(static_cast<unsigned char>(tail[p]))) ++p;
    return p > start;
  };
  const auto digits = [&] {
    const std::size_t start = p;
    while (p < tail.size() && std::isdigit(static_cast<unsigned char>(tail[p]))) ++p;
    return p > start;
  };
  // A blank must follow the key, so a longer name that merely begins with it gives an empty
  // result; the search does not go on to a later place.
  if (!blanks()) return {};
  const std::size_t start = p;
  if (!digits()) return {};
  // Reads the rest of "1 0 R" after its first number. p moves past the R as it is compared, so the
  // returned text includes it.
  if (reference && !(blanks() && digits() && blanks() && p < tail.size() && tail[p++] == 'R')) return {};
  return tail.substr(start, p - start);
}

}  // namespace

std::string AppendUpdate(const std::string& pdf, const std::vector<std::pair<int, std::string>>& objects) {
  // The last trailer is the newest one. The file must have the word: for one with only
  // cross-reference streams, substr throws std::out_of_range.
  const std::string tail = pdf.substr(pdf.rfind("trailer"));
  std::string sizeText = TrailerValue(tail, "/Size", false);
  if (sizeText.empty()) sizeText = "0";
  const std::string rootText = TrailerValue(tail, "/Root", true);
  const std::size_t startxref = pdf.rfind("startxref");
  // Skips the nine letters of startxref; stoll passes over the line break and stops after the
  // digits. The offset becomes /Prev, through which a reader finds the objects not redefined here.
  const std::string previous = std::to_string(std::stoll(pdf.substr(startxref + 9)));
  std::string out = pdf;
  // The given bytes stay unchanged at the front, so the ranges of an earlier signature still cover
  // what they covered.
  if (out.back() != '\n') out += "\n";
  std::string table = "xref\n0 1\n0000000000 65535 f \n";
  int highest = std::stoi(sizeText);
  char entry[32];
  for (const auto& [number, body] : objects) {
    // The offset is taken before the object is added. An entry must be exactly 20 bytes, hence the
    // blank before the line break, and each object gets a section of its own ("8 1"), so the
    // numbers need not be consecutive.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", out.size());
    table += std::to_string(number) + " 1\n" + entry;
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    // /Size is one more than the highest object number: a file of size 8 that gains objects 8 and
    // 9 gets 10, while redefining object 4 leaves it at 8.
    highest = std::max(highest, number + 1);
  }
  const std::size_t xref = out.size();
  // The table begins right at the end of out, which is the offset startxref names. Only /Size,
  // /Root and /Prev are written, so an /Encrypt entry would not be carried over; the callers here
  // pass unencrypted files.
  return out + table + "trailer\n<< /Size " + std::to_string(highest) + " /Root " + rootText + " /Prev " + previous +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

std::vector<OutsideSignedPdf> MakeOutsideSignedPdfs(const std::string& folder) {
  // The braces below fill OutsideSignedPdf by position: name, path, valid, rangesHold,
  // coversWholeFile, onlyAnEarlierValueBroken, aesEncrypted. Reordering its fields would change
  // what the cases say.
  std::vector<OutsideSignedPdf> cases;
  const std::string plain = Write(folder, "plain.pdf", UnsignedPdf(false));
  const std::string form = Write(folder, "form.pdf", UnsignedPdf(true));
  // Object 4 is the page's content, so an update with this pair changes the visible text from 4711
  // to 9999.
  const std::pair<int, std::string> pageChange = {4, Stream(kChangedContent)};

  const std::string nss = folder + "/nss.pdf";
  PdfsigSign(folder, plain, nss, "Erste");
  cases.push_back({"signed by pdfsig (NSS, BER)", nss, {true}, {true}, true});

  OpensslOptions nameless;
  nameless.name = false;
  cases.push_back({"signed by openssl without /Name", Write(folder, "noname.pdf", OpensslSignedPdfWith(folder, nameless)),
                   {true}, {true}, true});

  const std::string two = folder + "/two.pdf";
  PdfsigSign(folder, nss, two, "Zweite");
  cases.push_back({"two pdfsig signatures", two, {true, true}, {true, true}, true});

  const std::string first = folder + "/form-first.pdf", filled = folder + "/form-filled.pdf";
  PdfsigSign(folder, form, first, "Erste");
  // "Leer" was in the form before the first signature, so this one fills an existing field where
  // the case before it added a new one.
  PdfsigSign(folder, first, filled, "Leer", true);
  cases.push_back({"a later signature in a second field", filled, {true, true}, {true, true}, true});

  cases.push_back({"page content changed after signing",
                   Write(folder, "changed.pdf", AppendUpdate(ReadWholeFile(nss), {pageChange})), {false}, {true}, false});

  // Level 1 permits no change at all, not even another signature, so signing again makes the first
  // verdict false. Level 2 permits signing, and both stay valid.
  const std::string certified = OpensslSignedPdf(folder, 1);
  cases.push_back({"certification P=1, nothing after", Write(folder, "p1.pdf", certified), {true}, {true}, true});
  cases.push_back({"certification P=1, page changed after",
                   Write(folder, "p1-changed.pdf", AppendUpdate(certified, {pageChange})), {false}, {true}, false});
  const std::string p1Signed = folder + "/p1-signed.pdf";
  // Reads the p1.pdf written for the case above, so that step has to come first.
  PdfsigSign(folder, folder + "/p1.pdf", p1Signed, "Zweite");
  cases.push_back({"certification P=1, signed again", p1Signed, {false, true}, {true, true}, true});
  const std::string p2 = Write(folder, "p2.pdf", OpensslSignedPdf(folder, 2));
  const std::string p2Signed = folder + "/p2-signed.pdf";
  PdfsigSign(folder, p2, p2Signed, "Zweite");
  cases.push_back({"certification P=2, signed again", p2Signed, {true, true}, {true, true}, true});

  // A second signer that raises the catalog's /Version and declares its extensions in an
  // update before it signs, as signers writing PDF 2.0 do on a PDF 1.4.
  const std::string raised = Write(
      folder, "version-raised.pdf",
      AppendUpdate(OpensslSignedPdf(folder),
                   {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> /Version /2.0 "
                        "/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >> >>"}}));
  const std::string raisedSigned = folder + "/version-raised-signed.pdf";
  PdfsigSign(folder, raised, raisedSigned, "Zweite");
  cases.push_back({"signed again after the version was raised", raisedSigned, {true, true}, {true, true}, true});
  cases.back().pdfsigAgrees = true;

  OpensslOptions atTen;
  // The value is made over exactly these ranges and fits them; the verdict is false because they
  // do not begin at the start of the file.
  atTen.rangeStart = 10;
  cases.push_back({"/ByteRange starting at 10", Write(folder, "at10.pdf", OpensslSignedPdfWith(folder, atTen)), {false},
                   {false}, true});

  OpensslOptions spanning;
  spanning.holeSpansDictionary = true;
  std::string forged = OpensslSignedPdfWith(folder, spanning);
  // Old and new name are both 18 characters with their parentheses, so no offset moves. The name
  // lies in the hole, so the value still matches the covered bytes and only a check of the ranges
  // shows the change.
  forged.replace(forged.find("(Erika Mustermann)"), 18, "(Mallory Forgerer)");
  cases.push_back({"a hole spanning the signature dictionary, /Name changed", Write(folder, "spanning.pdf", forged),
                   {false}, {false}, true});

  // A digit of the signature value's last bytes changed: the first value no longer verifies.
  std::string broken = OpensslSignedPdf(folder);
  const std::size_t value = broken.find("/Contents <") + 11;
  // The first run of twenty zeros marks the padding, so its distance from the first digit is the
  // value's length in digits.
  std::size_t digits = broken.find("00000000000000000000", value) - value;
  // A value whose last digit is 0 makes the run start one digit early; rounding down returns to a
  // whole byte, for example from 3001 to 3000.
  digits -= digits % 2;
  // Forty digits back is the first digit of the twentieth byte from that end.
  char& digit = broken[value + digits - 40];
  // Whatever the digit was, this changes it and leaves a hex digit, so the value can still be
  // read.
  digit = digit == '0' ? '1' : '0';
  const std::string brokenFirst = Write(folder, "broken-first.pdf", broken);
  // A byte of the value that is no hex digit: the ranges hold, the value cannot be read.
  std::string notHex = OpensslSignedPdf(folder);
  notHex[notHex.find("/Contents <") + 40] = 'g';
  cases.push_back({"a value byte that is no hex digit", Write(folder, "not-hex.pdf", notHex), {false}, {true}, true});
  cases.back().valueUnreadable = true;
  const std::string brokenSigned = folder + "/broken-then-valid.pdf";
  // The second signature covers the file with the broken value already in it, so it is valid
  // itself.
  PdfsigSign(folder, brokenFirst, brokenSigned, "Zweite");
  cases.push_back({"first signature broken, second valid", brokenSigned, {false, true}, {true, true}, true, true});

  const std::string aes = folder + "/aes.pdf", aesSigned = folder + "/aes-signed.pdf";
  // The user password is empty, so the file opens without one; "owner" is the password pdfsig is
  // given through -opw to sign it.
  const CommandResult encrypted = RunCommand({"qpdf", "--encrypt", "", "owner", "256", "--", plain, aes});
  EXPECT_EQ(encrypted.exitCode, 0) << encrypted.output;
  PdfsigSign(folder, aes, aesSigned, "Erste", false, "owner");
  cases.push_back({"AES-256 encrypted, signed by pdfsig", aesSigned, {true}, {true}, true, false, true});
  // Filling the empty field rewrites it, its name encrypted anew (another initialisation
  // vector): the later signature is judged on the plain text.
  const std::string aesForm = folder + "/aes-form.pdf", aesFirst = folder + "/aes-form-first.pdf",
                    aesFilled = folder + "/aes-form-filled.pdf";
  const CommandResult encryptedForm = RunCommand({"qpdf", "--encrypt", "", "owner", "256", "--", form, aesForm});
  EXPECT_EQ(encryptedForm.exitCode, 0) << encryptedForm.output;
  PdfsigSign(folder, aesForm, aesFirst, "Erste", false, "owner");
  PdfsigSign(folder, aesFirst, aesFilled, "Leer", true, "owner");
  cases.push_back({"AES-256 encrypted, a later signature in a second field", aesFilled, {true, true}, {true, true}, true,
                   false, true});
  const std::string aes128 = folder + "/aes128.pdf", aes128Signed = folder + "/aes128-signed.pdf";
  const CommandResult encrypted128 =
      RunCommand({"qpdf", "--encrypt", "", "owner", "128", "--use-aes=y", "--", plain, aes128});
  EXPECT_EQ(encrypted128.exitCode, 0) << encrypted128.output;
  PdfsigSign(folder, aes128, aes128Signed, "Erste", false, "owner");
  cases.push_back({"AES-128 encrypted, signed by pdfsig", aes128Signed, {true}, {true}, true, false, true});
  return cases;
}

std::vector<OutsideSignedPdf> MakeDocumentTimeStampPdfs(const std::string& folder) {
  std::vector<OutsideSignedPdf> cases;
  const std::pair<int, std::string> pageChange = {4, Stream(kChangedContent)};
  // Kept as bytes, because the next case appends its page change to this same stamped file.
  const std::string stamped = OnePageSignedPdf({}, true, OpensslTimeStamper(folder));
  cases.push_back({"a document time stamp", Write(folder, "stamp.pdf", stamped), {true}, {true}, true});
  // lastIsTimeStamp lies behind the fields the braces set, so it is set on the case just added;
  // another push_back in between would mark the wrong one.
  cases.back().lastIsTimeStamp = true;
  cases.push_back({"a document time stamp, page changed after",
                   Write(folder, "stamp-changed.pdf", AppendUpdate(stamped, {pageChange})), {false}, {true}, false});
  cases.back().lastIsTimeStamp = true;
  cases.push_back({"a document time stamp over other bytes",
                   Write(folder, "stamp-other.pdf", OnePageSignedPdf({}, true, OpensslTimeStamper(folder, "Angebot 9999"))),
                   {false}, {true}, true});
  cases.back().lastIsTimeStamp = true;
  cases.push_back({"a document time stamp by an authority outside the test PKI",
                   Write(folder, "stamp-foreign.pdf", OnePageSignedPdf({}, true, OpensslTimeStamper(folder, {}, true))),
                   {false}, {true}, true});
  cases.back().lastIsTimeStamp = true;
  // A signature, then a document time stamp in a new field of an incremental update: a change
  // the signature permits.
  const std::string update = AppendUpdate(
      OpensslSignedPdf(folder),
      {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 8 0 R] /SigFlags 3 >> >>"},
       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> "
           "/Annots [6 0 R 8 0 R] >>"},
       {8, "<< /FT /Sig /T (Zeitstempel) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R /V 9 0 R >>"},
       {9, SignatureDictionary(true)}});
  cases.push_back({"a signature, then a document time stamp",
                   Write(folder, "signed-stamped.pdf", FillPlaceholder(update, OpensslTimeStamper(folder))),
                   {true, true}, {true, true}, true});
  cases.back().lastIsTimeStamp = true;
  return cases;
}

}  // namespace qem::testing
