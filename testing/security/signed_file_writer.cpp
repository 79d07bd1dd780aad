// Fixture program: writes one kind of signed file over its target through the suite's own
// writer, alternating between two versions, again and again until it is killed. It creates the
// ready file (the last argument) when the first write begins. With "once" first it writes the
// first version once and ends (0 when written).
//   signed_file_writer [once] p7s SIGNED_A SIGNED_B TARGET READY       (the signing job's save)
//   signed_file_writer [once] seal PREPARED SIG_A SIG_B TARGET READY   (the embed step's inserter)
//   signed_file_writer once prepare INPUT BASE WORK_FOLDER READY       (BASE.tmp and BASE.tmp.idx)
//   signed_file_writer [once] embed BASE TARGET WORK_FOLDER READY      (the PDF library's embed, as
//                                                   the connector's driver and the batch signer run it)
//   signed_file_writer [once] tenmark PACKAGE WORK_FOLDER READY       (a package saved in place)
//   signed_file_writer [once] tendrix BID TARGET READY                 (a bid saved over the target)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <QString>

#include "core/base/byte_string.h"
#include "core/cms/cms_file.h"
#include "pdf/document/document.h"
#include "pdf/pdfsealer/signature_inserter.h"
#include "platform/gaeb/daxml/gxml_document.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/files/safe_write.h"
#include "tender/signer/model/package/zip_file_ex.h"

namespace {

constexpr DWORD kAttached = 0x80000000;  // top bits 10: the attached signature

void Ready(const std::string& path) { std::ofstream(path) << "ready\n"; }

int P7s(bool once, const std::vector<std::string>& a) {
  if (a.size() != 4) return 2;
  CqemCmsFile versions[2];
  for (int i = 0; i < 2; ++i)
    if (versions[i].LoadSignature(CqemString(a[i].c_str())) != QEM_S_OK) return 3;
  const CqemString target(a[2].c_str());
  Ready(a[3]);
  for (unsigned round = 0;; ++round) {
    if (versions[round % 2].Save(target, nullptr, kAttached) != QEM_S_OK) return 4;
    if (once) return 0;
  }
}

int Seal(bool once, const std::vector<std::string>& a) {
  if (a.size() != 5) return 2;
  Ready(a[4]);
  for (unsigned round = 0;; ++round) {
    if (InsertSignatureFiles(a[0], a[1 + round % 2], a[3]) != 0) return 4;
    if (once) return 0;
  }
}

int Prepare(const std::vector<std::string>& a) {
  if (a.size() != 4) return 2;
  CPDFDoc doc;
  if (!doc.Load(a[0].c_str())) return 3;
  doc.SetTempDir(a[2].c_str());
  doc.SetProperty("SIG_CREATION_MODE", "SIGNCREATION_FILLINVISIBLE");
  doc.SetProperty("SIG_TEMPLATE_FILE", (a[2] + "/none.cfg").c_str());
  doc.SetSignerName("Erika Mustermann");
  return doc.PrepareSignature(a[1].c_str()) == 0 ? 0 : 4;
}

int Embed(bool once, const std::vector<std::string>& a) {
  if (a.size() != 4) return 2;
  Ready(a[3]);
  for (;;) {
    CPDFDoc doc;
    doc.SetTempDir(a[2].c_str());
    if (doc.EmbedSignature(a[0].c_str(), a[1].c_str()) != 0) return 4;
    if (once) return 0;
  }
}

int Tenmark(bool once, const std::vector<std::string>& a) {
  if (a.size() != 3) return 2;
  ALock operation{"save"};
  tenmark::ZipFileEx zip;
  zip.setTempPath(QString::fromLocal8Bit(a[1].c_str()));
  if (!zip.open(&operation, a[0].c_str())) return 3;
  DateTime time{};
  time.year = 2026;
  time.month = 1;
  time.day = 1;
  Ready(a[2]);
  for (unsigned round = 0;; ++round) {
    // One byte value repeated, so a reader tells a whole package from a mix.
    const std::string bytes(400000 + round % 7, static_cast<char>('B' + round % 24));
    zip.addFile(&operation, "big.bin",
                PelmoBuffer_C{reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<uint32_t>(bytes.size())},
                time);
    zip.flush(&operation);
    if (!zip.strip(&operation)) return 4;
    if (once) return 0;
  }
}

int Tendrix(bool once, const std::vector<std::string>& a) {
  if (a.size() != 3) return 2;
  platform::gaeb::GXML_GAEB bid;
  if (!bid.Read(a[0])) return 3;
  platform::gaeb::GaebElement* item = bid.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item");
  if (!item) return 3;
  const QString target = QString::fromLocal8Bit(a[1].c_str());
  Ready(a[2]);
  for (unsigned round = 0;; ++round) {
    tendrix::storeNumber(*item, "UP", round % 2 ? 2.5 : 1.5);
    if (!tendrix::writeXmlSafely(bid, target)) return 4;
    if (once) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool once = argc > first && std::strcmp(argv[first], "once") == 0;
  if (once) ++first;
  if (argc <= first) return 2;
  const std::string road = argv[first];
  const std::vector<std::string> rest(argv + first + 1, argv + argc);
  if (road == "p7s") return P7s(once, rest);
  if (road == "seal") return Seal(once, rest);
  if (road == "prepare") return Prepare(rest);
  if (road == "embed") return Embed(once, rest);
  if (road == "tenmark") return Tenmark(once, rest);
  if (road == "tendrix") return Tendrix(once, rest);
  return 2;
}
