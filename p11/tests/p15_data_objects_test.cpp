// The data objects' card side against the simulated office card on CardOS M4.4 in-process: the
// command sequence of a first object, directory and content files, reading back in a fresh
// object list, private objects, changes, deletion and a refused CREATE FILE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "p11/p15_data_objects.h"
#include "platform/contract/result_codes.h"
#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::cardsim::CardEngine;
using qem::testing::Hex;

// Nineteen characters, the 0x13 that FirstObjectOnAFreshCard expects as the length in the
// directory entry.
constexpr const char kDirectoryText[] = "1.3.6.1.4.1.32473.1";

// GoogleTest builds a new fixture for each test, so every test starts with its own card and the
// first content file gets the identifier 5C02.
class P15DataObjectsTest : public ::testing::Test {
 protected:
  CardEngine m_card{qem::cardsim::ProfileByName("cardos-m44-office", qem::testing::PkiDir())};
  // Reports QEM_S_OK whatever the card answers, so a refusal by the card reaches the tested code
  // only through the status word at the end of the response.
  p11::CardTransmit m_transmit = [this](const std::string& apdu, std::string& response) {
    response = m_card.Transmit(apdu);
    return QEM_S_OK;
  };
  p11::Records m_records;

  // Takes the bytes from the simulator by path and not through m_transmit, so the tests compare
  // what the card holds and not what the module reads back.
  std::string Directory() const { return m_card.FileData({0x5015, 0x4444, 0x5C01}); }
  // Selects 5015/4444/fid by path and looks only at the status word, the last two bytes of the
  // response. Lc 06 covers the two fixed identifiers and the two bytes appended for fid, so 0x5C02
  // goes out as 50 15 44 44 5C 02.
  bool HasFile(std::uint16_t fid) {
    std::string response = m_card.Transmit(Hex("00 A4 08 0C 06 50 15 44 44") +
                                            std::string{char(fid >> 8), char(fid & 0xFF)});
    return qem::cardsim::ToHex(response.substr(response.size() - 2)) == "9000";
  }
  // A data object as C_CreateObject makes it.
  static p11::ObjectRecord DataObject(const std::string& label, const std::string& value,
                                      bool isPrivate) {
    // The order matters: CKA_VALUE is the sixth attribute, and ReadsInPiecesOf238 erases it by its
    // index 5.
    p11::ObjectRecord object;
    object.AddUlong(CKA_CLASS, CKO_DATA);
    object.AddBool(CKA_TOKEN, true);
    object.AddBool(CKA_PRIVATE, isPrivate);
    object.AddBool(CKA_MODIFIABLE, true);
    object.Add(CKA_LABEL, label);
    object.Add(CKA_VALUE, value);
    return object;
  }
  // The CK_RV is dropped, so the tests that use this helper judge a creation by its DWORD status
  // alone. The object is passed by reference because a creation writes the path, entry reference
  // and application name into it.
  DWORD Create(p11::ObjectRecord& object) {
    CK_RV rv = CKR_GENERAL_ERROR;
    return p11::P15UpdateDataObject(m_transmit, object, p11::P15Mode::Create, nullptr, 0, rv,
                                    "Notes");
  }
  // The objects a fresh process finds, with their values read.
  std::vector<p11::ObjectRecord> Reload() {
    // A new list with slot number 7 shows that the objects come from the card alone and that the
    // loader puts the given slot number into each of them.
    p11::Records fresh;
    EXPECT_EQ(p11::P15LoadDataObjects(m_transmit, 7, fresh), QEM_S_OK);
    std::vector<p11::ObjectRecord> out;
    for (auto& object : fresh.objects) {
      CK_RV rv = CKR_OK;
      EXPECT_EQ(object->slotId, 7u);
      // Loading lists the objects from the directory; each value needs this separate read of its
      // content file.
      EXPECT_EQ(p11::P15ReadDataObjectValue(m_transmit, *object, rv), QEM_S_OK);
      out.push_back(*object);
    }
    return out;
  }
  // The marker text keeps a missing attribute apart from one that is present but empty.
  static std::string Text(const p11::ObjectRecord& object, CK_ATTRIBUTE_TYPE type) {
    const p11::Attribute* a = object.Find(type);
    return a ? a->value : "<none>";
  }
};

TEST_F(P15DataObjectsTest, FirstObjectOnAFreshCard) {
  p11::Records empty;
  EXPECT_EQ(p11::P15LoadDataObjects(m_transmit, 1, empty), QEM_S_OK) << "no directory yet";
  EXPECT_TRUE(empty.objects.empty());

  p11::ObjectRecord object = DataObject("Notizen", "secret bytes", false);
  // Drops the commands of the load above, so that sent[0] is the first command of the creation.
  m_card.ClearLog();
  ASSERT_EQ(Create(object), QEM_S_OK);
  std::vector<std::string> sent;
  for (const auto& record : m_card.Log()) sent.push_back(qem::cardsim::ToHex(record.apdu));
  // The identifiers 5C01 and 5C02 are selected before anything is created, and the last SELECT
  // makes 4444 the current directory, which is where CREATE FILE puts the new file.
  const std::vector<std::string> head = {
      "00A4080C025015", "00A408000450154444EE", "00CA018301", "8010000000",
      "00A4080006501544445C01EE", "00A4080C06501544445C02", "00A4080C0450154444"};
  ASSERT_GE(sent.size(), head.size());
  EXPECT_EQ(sent[0], head[0]);
  EXPECT_EQ(sent[1], head[1]);
  EXPECT_EQ(sent[2], head[2]);
  // Only the four header bytes of the phase switch are compared, not what follows them.
  EXPECT_EQ(sent[3].substr(0, 8), "80100000");
  EXPECT_EQ(sent[4], head[4]);
  EXPECT_EQ(sent[5], head[5]);
  EXPECT_EQ(sent[6], head[6]);
  // The content file first: CREATE FILE of its 12 bytes, written while unreadable.
  EXPECT_EQ(sent[7], "00E000001B62198002000C82010183025C02850100" "8609FF00FFFFFF0000FFFF");
  // UPDATE BINARY at offset 0 with Lc 0C, the 12 bytes of "secret bytes", in a single command.
  EXPECT_EQ(sent[8], "00D600000C" + qem::cardsim::ToHex("secret bytes"));
  // The nine access bytes under tag 86 differ from those of CREATE FILE in the first one only, FF
  // then and 00 now. Reading is opened after the content is complete, so a write that breaks off
  // earlier leaves no readable half.
  EXPECT_EQ(sent[9], "00DA016F0B860900" "00FFFFFF0000FFFF");
  EXPECT_EQ(sent.back().substr(0, 8), "80100000") << "back to operational";
  EXPECT_EQ(m_card.Phase(), p11::kPhaseOperational);

  // The content file and the directory with its one entry.
  EXPECT_EQ(m_card.FileData({0x5015, 0x4444, 0x5C02}), "secret bytes");
  const std::string directory = Directory();
  ASSERT_GE(directory.size(), 25u);
  // The outer length byte is copied from the file itself, so this checks the two tags and the
  // inner length 0x13 = 19, not the total.
  EXPECT_EQ(directory.substr(0, 4), Hex("30") + directory[1] + Hex("06 13"));
  // The identifier is stored as its dotted text and not in the usual binary OID encoding.
  EXPECT_EQ(directory.substr(4, 19), kDirectoryText);
  EXPECT_EQ(directory[23], '\x80');
  EXPECT_EQ(directory[25], '\x02') << "entry tag 02 for 5C02";
  // The path 44 44 5C 02 under tag 04, then the integer 0, then the length under tag 80: 0C for
  // the 12 content bytes.
  EXPECT_NE(directory.find(Hex("04 04 44 44 5C 02 02 01 00 80 01 0C")), std::string::npos);

  // The path is kept relative to 5015, and the entry reference is the low byte of the content
  // file's identifier.
  EXPECT_EQ(Text(object, p11::kAttrP15Path), Hex("44 44 5C 02"));
  EXPECT_EQ(Text(object, p11::kAttrP15EntryRef), Hex("02"));
  EXPECT_EQ(Text(object, CKA_APPLICATION), "Notes");

  const auto loaded = Reload();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(Text(loaded[0], CKA_LABEL), "Notizen");
  EXPECT_EQ(Text(loaded[0], CKA_VALUE), "secret bytes");
  EXPECT_EQ(Text(loaded[0], CKA_APPLICATION), "Notes");
  EXPECT_EQ(Text(loaded[0], CKA_PRIVATE), Hex("00"));
  EXPECT_EQ(Text(loaded[0], CKA_MODIFIABLE), Hex("01"));
}

TEST_F(P15DataObjectsTest, EntryLengthBytes) {
  // The length is written big-endian in as few bytes as it needs: 256 gives 01 00, 200 gives the
  // single byte C8 with no zero in front, and 0 gives no byte at all.
  const struct {
    std::size_t size;
    const char* lengthBytes;
  } kLengthCases[] = {{256, "0100"}, {200, "C8"}, {0, ""}};
  for (const auto& c : kLengthCases) {
    p11::ObjectRecord object = DataObject("x", std::string(c.size, 'v'), false);
    p11::CqemPKCS15Data data;
    data.SetFileId(Hex("5C 03"));
    std::string entry;
    ASSERT_EQ(data.BuildDirectoryEntry(&object, entry), QEM_S_OK);
    EXPECT_EQ(qem::cardsim::ToHex(data.lengthBytes()), c.lengthBytes) << c.size;
    // The entry starts with the low byte of the file identifier set above, 5C 03.
    EXPECT_EQ(entry[0], '\x03');
  }
  p11::CqemPKCS15Data data;
  std::string entry;
  EXPECT_EQ(data.BuildDirectoryEntry(nullptr, entry), QEM_E_INVALID_PARAMETER);
}

TEST_F(P15DataObjectsTest, ReadsInPiecesOf238) {
  // One READ BINARY brings at most 238 bytes: 239 is read as 238 + 1 and 600 as 238 + 238 + 124.
  // Exactly 238 must not cost a second, empty read.
  const struct {
    std::size_t size;
    std::size_t reads;
  } kReadCases[] = {{238, 1}, {239, 2}, {600, 3}};
  for (const auto& c : kReadCases) {
    // The fill byte is the low byte of the size, EE, EF and 58 for the three cases, so content
    // read from the wrong file would not compare equal.
    const std::string value(c.size, static_cast<char>(c.size));
    p11::ObjectRecord object = DataObject("big", value, false);
    ASSERT_EQ(Create(object), QEM_S_OK) << c.size;
    m_card.ClearLog();
    CK_RV rv = CKR_OK;
    // Without this the comparison below would be met by the value left over from the creation.
    object.attributes.erase(object.attributes.begin() + 5);  // CKA_VALUE forgotten
    ASSERT_EQ(p11::P15ReadDataObjectValue(m_transmit, object, rv), QEM_S_OK);
    EXPECT_EQ(Text(object, CKA_VALUE), value);
    std::size_t reads = 0;
    for (const auto& record : m_card.Log()) reads += record.command == "ReadBinary";
    EXPECT_EQ(reads, c.reads) << c.size;
  }
  EXPECT_EQ(Reload().size(), 3u) << "a directory past 127 bytes in long-form lengths";
}

TEST_F(P15DataObjectsTest, PrivateObjectNeedsThePin) {
  p11::ObjectRecord object = DataObject("privat", "only after the PIN", true);
  ASSERT_EQ(Create(object), QEM_S_OK);
  p11::Records fresh;
  // The directory itself is readable without the PIN: a private object is listed, and only its
  // value is held back.
  ASSERT_EQ(p11::P15LoadDataObjects(m_transmit, 1, fresh), QEM_S_OK);
  ASSERT_EQ(fresh.objects.size(), 1u);
  CK_RV rv = CKR_OK;
  EXPECT_EQ(p11::P15ReadDataObjectValue(m_transmit, *fresh.objects[0], rv), p11::kP15NotReadable);
  EXPECT_EQ(rv, CKR_INFORMATION_SENSITIVE);
  // A refused read leaves no empty value behind, so the same record can be read again once the PIN
  // has been verified.
  EXPECT_FALSE(fresh.objects[0]->Find(CKA_VALUE));
  // VERIFY goes straight to the card. The verified state is kept by the card, so the module's next
  // read succeeds without being told.
  m_card.Transmit(Hex("00 20 00 00 08 31 32 33 34 35 36 37 38"));
  EXPECT_EQ(p11::P15ReadDataObjectValue(m_transmit, *fresh.objects[0], rv), QEM_S_OK);
  EXPECT_EQ(Text(*fresh.objects[0], CKA_VALUE), "only after the PIN");
}

TEST_F(P15DataObjectsTest, ChangesKeepOrReplaceTheContentFile) {
  p11::ObjectRecord first = DataObject("eins", "one", false);
  p11::ObjectRecord second = DataObject("zwei", "two", false);
  ASSERT_EQ(Create(first), QEM_S_OK);
  ASSERT_EQ(Create(second), QEM_S_OK);
  EXPECT_EQ(Text(second, p11::kAttrP15Path), Hex("44 44 5C 03"));

  // Only the label: the entry keeps pointing at the existing content file.
  char label[] = "neu";
  CK_ATTRIBUTE labelOnly[] = {{CKA_LABEL, label, 3}};
  CK_RV rv = CKR_OK;
  m_card.ClearLog();
  ASSERT_EQ(p11::P15UpdateDataObject(m_transmit, first, p11::P15Mode::Change, labelOnly, 1, rv,
                                     "Notes"),
            QEM_S_OK);
  // A label change rewrites the directory only, so the content file must survive it.
  for (const auto& record : m_card.Log()) EXPECT_NE(record.command, "DeleteFile");
  EXPECT_EQ(Text(first, p11::kAttrP15Path), Hex("44 44 5C 02"));

  // A label change of an object whose value was never read keeps the entry's length.
  p11::Records fresh;
  ASSERT_EQ(p11::P15LoadDataObjects(m_transmit, 1, fresh), QEM_S_OK);
  ASSERT_EQ(fresh.objects.size(), 2u);
  char other[] = "drei";
  CK_ATTRIBUTE otherLabel[] = {{CKA_LABEL, other, 4}};
  // Found by label, because a change may move an entry within the directory.
  p11::ObjectRecord& zwei =
      Text(*fresh.objects[0], CKA_LABEL) == "zwei" ? *fresh.objects[0] : *fresh.objects[1];
  // The choice above falls back to the second object when no label fits, so the label is checked
  // before the object is changed.
  ASSERT_EQ(Text(zwei, CKA_LABEL), "zwei");
  ASSERT_EQ(p11::P15UpdateDataObject(m_transmit, zwei, p11::P15Mode::Change,
                                     otherLabel, 1, rv, "Notes"),
            QEM_S_OK);
  // The length stays 03 for the three bytes of "two", although this record never held the value.
  EXPECT_NE(Directory().find(Hex("04 04 44 44 5C 03 02 01 00 80 01 03")), std::string::npos);

  // A new value: a new content file, then the old one goes.
  char bytes[] = "a longer value";
  // The size leaves out the terminating zero of the array, which gives 14 bytes.
  CK_ATTRIBUTE valueOnly[] = {{CKA_VALUE, bytes, sizeof bytes - 1}};
  ASSERT_EQ(p11::P15UpdateDataObject(m_transmit, first, p11::P15Mode::Change, valueOnly, 1, rv,
                                     "Notes"),
            QEM_S_OK);
  // 5C02 and 5C03 are both still in use when the new file is made, so it gets 5C04, and 5C02 is
  // gone afterwards.
  EXPECT_EQ(Text(first, p11::kAttrP15Path), Hex("44 44 5C 04"));
  EXPECT_FALSE(HasFile(0x5C02));
  const auto loaded = Reload();
  ASSERT_EQ(loaded.size(), 2u);
  // The entry changed last stands last: "neu" was created first but is now listed after "drei".
  EXPECT_EQ(Text(loaded[0], CKA_LABEL), "drei");
  EXPECT_EQ(Text(loaded[1], CKA_LABEL), "neu");
  EXPECT_EQ(Text(loaded[1], CKA_VALUE), "a longer value");

  // Read-only and unknown attributes are refused before anything is sent.
  CK_OBJECT_CLASS cls = CKO_DATA;
  CK_ATTRIBUTE readOnly[] = {{CKA_CLASS, &cls, sizeof cls}};
  CK_ATTRIBUTE unknown[] = {{CKA_SUBJECT, label, 3}};
  const struct {
    CK_ATTRIBUTE* templ;
    CK_RV rv;
  } kRefusals[] = {{readOnly, CKR_ATTRIBUTE_READ_ONLY}, {unknown, CKR_ATTRIBUTE_TYPE_INVALID}};
  for (const auto& c : kRefusals) {
    m_card.ClearLog();
    // Reset in each turn, so that the code left by the previous refusal cannot satisfy the check.
    rv = CKR_OK;
    // Both refusals give the same status; only the CK_RV tells the caller which rule was broken.
    EXPECT_EQ(p11::P15UpdateDataObject(m_transmit, first, p11::P15Mode::Change, c.templ, 1, rv,
                                       "Notes"),
              QEM_E_EXCEPTION);
    EXPECT_EQ(rv, c.rv);
    EXPECT_TRUE(m_card.Log().empty());
  }
}

TEST_F(P15DataObjectsTest, DeletingTheLastLeavesNoDirectory) {
  p11::ObjectRecord first = DataObject("eins", "one", false);
  p11::ObjectRecord second = DataObject("zwei", "two", true);
  ASSERT_EQ(Create(first), QEM_S_OK);
  ASSERT_EQ(Create(second), QEM_S_OK);
  CK_RV rv = CKR_OK;
  ASSERT_EQ(p11::P15UpdateDataObject(m_transmit, first, p11::P15Mode::Delete, nullptr, 0, rv,
                                     "Notes"),
            QEM_S_OK);
  EXPECT_FALSE(HasFile(0x5C02));
  // The directory still holds the entry of the second object, so it has to stay until that one is
  // deleted too.
  EXPECT_TRUE(HasFile(0x5C01));
  ASSERT_EQ(p11::P15UpdateDataObject(m_transmit, second, p11::P15Mode::Delete, nullptr, 0, rv,
                                     "Notes"),
            QEM_S_OK);
  EXPECT_FALSE(HasFile(0x5C03));
  EXPECT_FALSE(HasFile(0x5C01));
  EXPECT_EQ(m_card.Phase(), p11::kPhaseOperational);
}

TEST_F(P15DataObjectsTest, RefusedCreateFileKeepsDirectoryAndPhase) {
  p11::ObjectRecord first = DataObject("eins", "one", false);
  ASSERT_EQ(Create(first), QEM_S_OK);
  const std::string before = Directory();
  // 9000 bytes cannot fit, so the card refuses CREATE FILE at a point where it is already in the
  // administration phase. The failure path has to switch back as well.
  p11::ObjectRecord tooBig = DataObject("gross", std::string(9000, 'x'), false);
  EXPECT_EQ(Create(tooBig), QEM_E_EXCEPTION) << "the card has 8192 bytes";
  EXPECT_EQ(Directory(), before);
  EXPECT_EQ(m_card.Phase(), p11::kPhaseOperational);
  // The path is set only for an object the card holds; C_GetAttributeValue takes its presence as
  // the sign that a value can be read from the card.
  EXPECT_FALSE(tooBig.Find(p11::kAttrP15Path));
  EXPECT_EQ(Reload().size(), 1u);
}

// A write cut off after the switch to the administration phase (here: the phase switched on the
// card directly): the next load puts the card back into the operational phase and still finds
// the objects; a card already operational gets no PHASE CONTROL.
TEST_F(P15DataObjectsTest, LoadingPutsACardLeftInAdministrationBack) {
  p11::ObjectRecord object = DataObject("eins", "one", true);
  ASSERT_EQ(Create(object), QEM_S_OK);
  // The order of the turns matters little, because the load in the first one already returns the
  // card to the operational phase in which the second one starts.
  for (const bool left : {true, false}) {
    SCOPED_TRACE(left ? "left in administration" : "operational");
    if (left) m_card.Transmit(Hex("80 10 00 00"));
    ASSERT_EQ(m_card.Phase(), left ? p11::kPhaseAdministration : p11::kPhaseOperational);
    m_card.ClearLog();
    p11::Records fresh;
    EXPECT_EQ(p11::P15LoadDataObjects(m_transmit, 3, fresh), QEM_S_OK);
    EXPECT_EQ(fresh.objects.size(), 1u);
    EXPECT_EQ(m_card.Phase(), p11::kPhaseOperational);
    int switches = 0;
    for (const auto& record : m_card.Log()) switches += record.command == "PhaseControl";
    EXPECT_EQ(switches, left ? 1 : 0);
    CK_RV rv = CKR_OK;
    // The size check above does not stop the test, so this one guards the access to the first
    // element.
    ASSERT_FALSE(fresh.objects.empty());
    EXPECT_EQ(p11::P15ReadDataObjectValue(m_transmit, *fresh.objects[0], rv), p11::kP15NotReadable)
        << "the private object's conditions hold again";
    EXPECT_EQ(rv, CKR_INFORMATION_SENSITIVE);
  }
}

}  // namespace
