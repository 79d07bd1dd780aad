// Trust-list update packages: a package made from two signed lists rebuilds the newer one.
#include "modules/support/update/trust_list_update.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/trust/tests/trust_fixtures.h"
#include "modules/support/update/crl_update.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace trust_test;
namespace pki = qem::testing;

using qem::testing::Tlv;

// Builds update packages from two signed trust lists and checks that applying one to the older
// list yields the newer one byte for byte. The helpers encode order numbers, compress the parts
// and wrap them in DER; the fixture cuts the new list into head, certificates and tail, and each
// test changes the parts or the stored files before applying. Refused packages must leave both the
// old list and the target as they were. A last test reads entry lists directly, with and without
// order numbers.
std::string Delta(long value) {
  const bool negative = value < 0;
  unsigned long magnitude =
      negative ? static_cast<unsigned long>(-value) : static_cast<unsigned long>(value);
  const char sign = negative ? 0x10 : 0;
  // Up to 7 the value fits the header byte itself: 3 is C3 and -3 is D3.
  if (magnitude <= 7) return std::string(1, static_cast<char>(0xC0 | sign | magnitude));
  std::string bytes;
  for (; magnitude; magnitude >>= 8)
    bytes.insert(bytes.begin(), static_cast<char>(magnitude & 0xFF));
  // Larger values follow the header as big-endian bytes, with their count in the low bits: 300 is
  // CA 01 2C and -300 is DA 01 2C.
  return std::string(1, static_cast<char>(0xC8 | sign | bytes.size())) + bytes;
}

std::string Compress(const std::string& bytes) {
  // compressBound gives the largest possible size; compress2 then stores the real one in size, and
  // the string is cut to it.
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9),
            Z_OK);
  out.resize(size);
  return out;
}

// A list naming the certificates (SHA-512), signed by the intermediate with them in the set.
std::string SignedList(const std::vector<std::pair<std::string_view, std::string_view>>& named) {
  TrustList list{{kQualifiedUsage}, "", {}};
  std::vector<std::string_view> pem;
  for (const auto& [der, text] : named) {
    // The list names a certificate by its digest, while the PEM text collected beside it puts the
    // certificate itself into the signed set.
    list.subjects.push_back(Digest("sha512", Pki(der)));
    pem.push_back(text);
  }
  return SignContent(ContentOf(MakeTrustList(list)), kCtlContentType, pki::kIntermediateCert,
                     pki::kIntermediateKey, pem, true);
}

// The parts are held uncompressed, so a test can edit one and still get a package whose
// compression and lengths are intact.
struct Parts {
  std::string head, tail, listA, listB, order;
};

std::string Package(const Parts& p, int kind = 1) {
  std::string body = Tlv(0x02, "\x01") + Tlv(0x02, std::string(1, static_cast<char>(kind))) +
                     Tlv(0x18, "20260101000000Z") + Tlv(0x18, "20260201000000Z");
  // The order of this array is the field order the package reader expects.
  for (const std::string* part : {&p.head, &p.tail, &p.listA, &p.listB, &p.order})
    body += Tlv(0x04, Compress(*part));
  return Tlv(0x30, body);
}

class TrustListUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestDir("trust_list_update");
    // Old set: the intermediate (signer), the EC root, Erika; new set: Erika replaced by the TSA.
    oldList_ = SignedList(
        {{pki::kRootEcCertDer, pki::kRootEcCert}, {pki::kSignerCertDer, pki::kSignerCert}});
    newList_ =
        SignedList({{pki::kRootEcCertDer, pki::kRootEcCert}, {pki::kTsaCertDer, pki::kTsaCert}});

    const std::vector<std::string> newCerts = {Pki(pki::kIntermediateCertDer),
                                               Pki(pki::kRootEcCertDer), Pki(pki::kTsaCertDer)};
    size_t start = newList_.size(), end = 0, total = 0;
    for (const std::string& cert : newCerts) {
      const size_t at = newList_.find(cert);
      ASSERT_NE(at, std::string::npos);
      // The smallest start and the largest end of the three certificates mark the stretch of the
      // new list that the package replaces with entries.
      start = std::min(start, at);
      end = std::max(end, at + cert.size());
      total += cert.size();
    }
    // Equal sums prove that the certificates lie side by side, so head, certificates and tail
    // together make up the whole file.
    ASSERT_EQ(end - start, total);
    parts_.head = newList_.substr(0, start);
    parts_.tail = newList_.substr(end);
    // Here list A names what to drop from the old list, unlike in a revocation-list package, where
    // it holds the new list's first entries.
    parts_.listA = Pki(pki::kSignerCertDer);  // removed
    const std::string added = Pki(pki::kTsaCertDer);
    // An entry of list B pairs an order number with a certificate. The 0 is only a placeholder,
    // because the order data built below covers this entry as well.
    parts_.listB = Tlv(0x30, Tlv(0x04, Delta(0)) + Tlv(0x04, added));

    // The rebuilt list before ordering: the old entries left (by DER bytes), then B's.
    std::vector<std::string> kept = {Pki(pki::kIntermediateCertDer), Pki(pki::kRootEcCertDer)};
    // The deltas are matched to entries by position, so this sort has to reproduce the order the
    // rebuild has before it applies them.
    std::sort(kept.begin(), kept.end());
    kept.push_back(added);
    long previous = 0;
    for (const std::string& cert : kept) {
      // Offsets in the new file serve as order numbers, since only their relation matters. Offsets
      // 900, 200 and 1500 would be coded as 900, -700 and 1300.
      const long position = static_cast<long>(newList_.find(cert));
      parts_.order += Delta(position - previous);
      previous = position;
    }

    oldPath_ = (dir_ / "qemTrust.stl").string();
    target_ = (dir_ / "qemTrust.new").string();
    packagePath_ = (dir_ / "package.der").string();
    WriteWholeFile(oldPath_, oldList_);
    // The target starts as a copy of the old list, so a successful update has to replace an
    // existing file and a refused one can be seen to leave it alone.
    WriteWholeFile(target_, oldList_);
  }

  DWORD Apply(const std::string& package) {
    WriteWholeFile(packagePath_, package);
    return CqemApplyTrustListUpdate(packagePath_.c_str(), oldPath_.c_str(), target_.c_str());
  }

  fs::path dir_;
  std::string oldList_, newList_, oldPath_, target_, packagePath_;
  Parts parts_;
};

TEST_F(TrustListUpdate, RebuildsTheNewerListByteForByte) {
  ASSERT_EQ(Apply(Package(parts_)), 1u);
  EXPECT_TRUE(ReadWholeFile(target_) == newList_);
  EXPECT_TRUE(ReadWholeFile(oldPath_) == oldList_);
  // The temporary file must be gone after a success as well.
  EXPECT_FALSE(fs::exists(target_ + ".part"));

  CqemTrustListIndex index;
  ASSERT_EQ(index.Parse(target_.c_str()), 0x21000001u);
  // The certificate set's element: its header ends where the head ends.
  ASSERT_LT(index.m_dwOffset, parts_.head.size());
  // A0 is the context tag [0] that holds the certificate set in a CMS SignedData.
  EXPECT_EQ(newList_[index.m_dwOffset], '\xA0');
  // The header is one tag byte and the length bytes; five leave room for a length of up to three
  // bytes behind its prefix.
  EXPECT_LE(parts_.head.size() - index.m_dwOffset, 5u);
  // The literal is split after \x0D because a hex escape would otherwise swallow the digits that
  // follow. The 15 bytes are tag, length and 13 characters of time.
  EXPECT_EQ(ToStd(index.m_time), std::string("\x17\x0D"
                                             "260101000000Z",
                                             15));

  CqemString head;
  EXPECT_EQ(CqemReadTrustListUpdateHead(packagePath_.c_str(), head), 1u);
  EXPECT_EQ(ToStd(head), parts_.head);
  // The same package is of kind 1, so the revocation-list reader must refuse it.
  EXPECT_EQ(CqemReadCrlUpdateHead(packagePath_.c_str(), head), 0u);
}

TEST_F(TrustListUpdate, OldListStoredAsBase64IsRewrittenAsDer) {
  CqemString text;
  ASSERT_EQ(text.Base64Encode(ToCqem(oldList_), nullptr, 64), 1u);
  WriteWholeFile(oldPath_, ToStd(text));
  ASSERT_EQ(Apply(Package(parts_)), 1u);
  EXPECT_TRUE(ReadWholeFile(target_) == newList_);
  // The old file itself must now hold the DER form, not the base64 text written above.
  EXPECT_TRUE(ReadWholeFile(oldPath_) == oldList_);
}

TEST_F(TrustListUpdate, DamagedPackageLeavesTheOldListUntouched) {
  struct Case {
    const char* name;
    std::string package;
  };
  std::vector<Case> cases;
  auto with = [&](const char* name, auto change, int kind = 1) {
    // Each case works on its own copy of the good parts, so exactly one thing is wrong in it.
    Parts p = parts_;
    change(p);
    cases.push_back({name, Package(p, kind)});
  };
  // The parts are unchanged here; only the kind number differs.
  with(
      "revocation-list kind", [](Parts&) {}, 0);
  with("signed list changed in the head", [](Parts& p) { p.head[p.head.size() / 2] ^= 0x01; });
  // The change is made before compression, so the package still reads and inflates, and the
  // refusal has to come from a later step.
  with("tail cut short", [](Parts& p) { p.tail.resize(p.tail.size() - 10); });
  with("certificate in list B damaged", [](Parts& p) { p.listB.resize(p.listB.size() - 20); });
  with("list A entry not a certificate", [](Parts& p) { p.listA += Tlv(0x30, Tlv(0x02, "\x01")); });
  with("malformed order number", [](Parts& p) { p.order = "\xA0"; });
  std::string whole = Package(parts_);
  // This one damages the outer DER instead, which no longer holds as many bytes as its length
  // announces.
  cases.push_back({"package cut short", whole.substr(0, whole.size() - 5)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, so a target changed by one case cannot affect the next.
    WriteWholeFile(target_, oldList_);
    EXPECT_EQ(Apply(c.package), 0u);
    EXPECT_TRUE(ReadWholeFile(target_) == oldList_);
    EXPECT_TRUE(ReadWholeFile(oldPath_) == oldList_);
    EXPECT_FALSE(fs::exists(target_ + ".part"));
  }
}

TEST_F(TrustListUpdate, EntriesPastTheOrderNumbersKeepTheirOwn) {
  // Numbers for the two kept entries only; the added one keeps its own, the largest.
  parts_.listB = Tlv(0x30, Tlv(0x04, Delta(100000)) + Tlv(0x04, Pki(pki::kTsaCertDer)));
  // The running sums give the two kept entries 1 and 2, while the added one stays at 100000 and
  // therefore sorts last.
  parts_.order = Delta(1) + Delta(1);
  ASSERT_EQ(Apply(Package(parts_)), 1u);
  const std::string rebuilt = ReadWholeFile(target_);
  // The size matches because the same certificates are present; their order may differ from the
  // new list's, so the contents are not compared.
  EXPECT_EQ(rebuilt.size(), newList_.size());
  EXPECT_GT(rebuilt.find(Pki(pki::kTsaCertDer)), rebuilt.find(Pki(pki::kRootEcCertDer)));
  EXPECT_GT(rebuilt.find(Pki(pki::kTsaCertDer)), rebuilt.find(Pki(pki::kIntermediateCertDer)));
}

TEST(TrustListEntries, ReadsCertificatesOrByOrderNumber) {
  const std::string root = Pki(pki::kRootEcCertDer), tsa = Pki(pki::kTsaCertDer);
  struct Case {
    const char* name;
    std::string content;
    // Flag 0 reads plain certificates, flag 1 entries that carry an order number.
    DWORD flag, result;
    size_t count;
  };
  const Case cases[] = {
      {"empty content", "", 0, 1, 0},
      {"not starting with a SEQUENCE", Tlv(0x02, "\x01") + root, 0, 1, 0},
      {"two certificates", tsa + root, 0, 1, 2},
      {"a certificate, then another element", root + Tlv(0x02, "\x01"), 0, 0, 1},
      {"a certificate cut short", root + tsa.substr(0, tsa.size() - 1), 0, 0, 1},
      {"a SEQUENCE that is no certificate", root + Tlv(0x30, Tlv(0x02, "\x01")), 0, 0, 1},
      {"numbered entries",
       Tlv(0x30, Tlv(0x04, Delta(5)) + Tlv(0x04, tsa)) +
           Tlv(0x30, Tlv(0x04, Delta(-2)) + Tlv(0x04, root)),
       1, 1, 2},
      {"malformed order number", Tlv(0x30, Tlv(0x04, "\xA0") + Tlv(0x04, tsa)), 1, 0, 0},
      {"numbered entry without its certificate", Tlv(0x30, Tlv(0x04, Delta(1))), 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemTrustListEntryList list;
    EXPECT_EQ(CqemReadTrustListEntries(ToCqem(c.content), list, c.flag), c.result);
    // Checked for failures too: entries read before the bad one stay in the list, so a good
    // certificate followed by a broken one leaves a count of 1.
    ASSERT_EQ(list.size(), c.count);
    if (c.result == 1 && c.count == 2) {
      // Lists come back sorted by their DER bytes, not in input order and not by order number.
      EXPECT_LT(list[0]->element.Compare(list[1]->element.GetData(), list[1]->element.GetLength()),
                0);
      if (c.flag == 1) {
        // Sorting may put the root certificate in either place, so it is looked up by content. Its
        // number -2 is held as a DWORD and wraps to 4294967294.
        EXPECT_EQ(ToStd(list[0]->element) == root ? list[0]->order : list[1]->order,
                  static_cast<DWORD>(-2));
      }
    }
  }
}

}  // namespace
