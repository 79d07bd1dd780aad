// The card file readers over a stub token interface that plays one transparent file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "modules/cardapp/common/card_file_reader.h"
#include "modules/cardos/card_os_frame.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"

namespace {

// The played card: a SELECT answers 9000 (or g_selectSw); READ BINARY answers the file's bytes
// at the offset, 6282 past its end; with g_emptyForever every READ BINARY answers 9000 and no data.
std::string g_file;
bool g_emptyForever = false;
WORD g_selectSw = 0x9000;
std::vector<std::vector<BYTE>> g_sent;
std::vector<BYTE> g_response;

std::string Narrow(const VARIANT& v) {
  return v.vt == VT_BSTR && v.bstrVal
             ? platform::Utf16ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)))
             : std::string();
}

DWORD TokenSetData(LONG lJob, VARIANT, VARIANT vValue, LONG, LONG* plResult) {
  if (lJob != 0x4201) return QEM_E_INVALID_PARAMETER;
  const std::vector<BYTE> apdu = qem::cardos::BytesOfBase64(Narrow(vValue));
  g_sent.push_back(apdu);
  WORD sw = 0x9000;
  g_response.clear();
  if (apdu.size() >= 2 && apdu[1] == 0xA4) {
    sw = g_selectSw;
  } else if (apdu.size() == 5 && apdu[1] == 0xB0) {
    const std::size_t offset = (apdu[2] << 8) | apdu[3];
    const std::size_t le = apdu[4] ? apdu[4] : 256;
    if (!g_emptyForever) {
      if (offset >= g_file.size()) {
        sw = 0x6B00;
      } else {
        const std::string piece = g_file.substr(offset, le);
        g_response.assign(piece.begin(), piece.end());
        if (piece.size() < le) sw = 0x6282;
      }
    }
  }
  g_response.push_back(static_cast<BYTE>(sw >> 8));
  g_response.push_back(static_cast<BYTE>(sw));
  *plResult = sw;
  return 0;
}

DWORD TokenGetData(LONG lJob, VARIANT, LONG, VARIANT* pvValue, LONG* plResult) {
  if (lJob != 0x4204) return QEM_E_INVALID_PARAMETER;
  VariantClear(pvValue);
  const std::u16string text = platform::Utf8ToUtf16(
      qem::cardos::Base64Of(g_response.data(), g_response.size()));
  pvValue->vt = VT_BSTR;
  pvValue->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  *plResult = static_cast<LONG>(g_response.size());
  return 0;
}

class FileReader : public ::testing::Test {
 protected:
  void SetUp() override {
    m_token.SetData = TokenSetData;
    m_token.GetData = TokenGetData;
    m_token.m_bLoaded = 1;
    g_sent.clear();
    g_emptyForever = false;
    g_selectSw = 0x9000;
  }
  std::size_t ReadBinaries() const {
    std::size_t n = 0;
    for (const auto& apdu : g_sent) n += apdu.size() == 5 && apdu[1] == 0xB0;
    return n;
  }
  CqemModule m_token;
  CqemCardChannel m_channel{&m_token, 7};
};

std::string Der(std::size_t content) {
  std::string der = "\x30\x82";
  der += static_cast<char>(content >> 8);
  der += static_cast<char>(content & 0xFF);
  for (std::size_t i = 0; i < content; ++i) der += static_cast<char>(i);
  return der;
}

TEST_F(FileReader, MainReaderTakesTheDerLengthAndSelectsThePath) {
  g_file = Der(300) + std::string(50, '\xEE');  // trailing bytes beyond the object
  std::string out;
  EXPECT_EQ(CqemCardFileReader::Read(m_channel, "3F00DF01C001", 0, 0, out), QEM_S_OK);
  EXPECT_EQ(out, Der(300));
  ASSERT_GE(g_sent.size(), 3u);
  EXPECT_EQ(g_sent[0], (std::vector<BYTE>{0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00}));
  EXPECT_EQ(g_sent[1], (std::vector<BYTE>{0x00, 0xA4, 0x01, 0x0C, 0x02, 0xDF, 0x01}));
  EXPECT_EQ(g_sent[2], (std::vector<BYTE>{0x00, 0xA4, 0x02, 0x0C, 0x02, 0xC0, 0x01}));
  EXPECT_EQ(ReadBinaries(), 1u + 3u) << "a header, then 304 bytes in pieces of 125";

  const struct {
    const char* name;
    std::string file;
  } kEmpty[] = {{"erased file", std::string(8, '\xFF')}, {"three length bytes", "\x30\x83\x01\x00\x00"}};
  for (const auto& c : kEmpty) {
    SCOPED_TRACE(c.name);
    g_file = c.file;
    EXPECT_EQ(CqemCardFileReader::Read(m_channel, "", 0, 0, out), 0u);
    EXPECT_TRUE(out.empty());
  }
  g_selectSw = 0x6A82;
  EXPECT_EQ(CqemCardFileReader::Read(m_channel, "C001", 0, 0, out), QEM_E_INVALID_PARAMETER);
}

TEST_F(FileReader, MainReaderSelectsTheApplicationOfAPathOutsideTheMasterFile) {
  g_file = Der(10);
  const std::vector<BYTE> esign = {0x00, 0xA4, 0x04, 0x0C, 0x0A, 0xA0, 0x00, 0x00, 0x01,
                                   0x67, 0x45, 0x53, 0x49, 0x47, 0x4E};
  const std::vector<BYTE> c001 = {0x00, 0xA4, 0x02, 0x0C, 0x02, 0xC0, 0x01};
  const struct {
    const char* name;
    const char* path;
    const char* aid;
    DWORD result;
    std::vector<std::vector<BYTE>> selects;
  } kCases[] = {
      {"relative path in its application", "C001", "A000000167455349474E", QEM_S_OK, {esign, c001}},
      {"relative path, no application", "C001", "", QEM_S_OK, {c001}},
      {"path from 3F00: no application SELECT", "3F00C001", "A000000167455349474E", QEM_S_OK,
       {{0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00}, c001}},
      {"identifier not hex", "C001", "A0Z0", QEM_E_INVALID_PARAMETER, {}},
      {"identifier of 17 bytes", "C001", "A000000063504B43532D313500000000FF",
       QEM_E_INVALID_PARAMETER, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    g_sent.clear();
    std::string out;
    EXPECT_EQ(CqemCardFileReader::Read(m_channel, c.path, 0, 0, out, c.aid), c.result);
    std::vector<std::vector<BYTE>> selects;
    for (const auto& apdu : g_sent)
      if (apdu[1] == 0xA4) selects.push_back(apdu);
    EXPECT_EQ(selects, c.selects);
    if (c.result == QEM_S_OK) {
      EXPECT_EQ(out, Der(10));
    }
  }
}

TEST_F(FileReader, ReadsEndOnAnEmptyPieceAndAtTheCaps) {
  // A card that answers 9000 with no data would keep a naive reader going for ever.
  g_emptyForever = true;
  std::string out;
  EXPECT_EQ(CqemCardFileReader::ReadPkcs15(m_channel, "", 0, 0, out), 0u);
  EXPECT_EQ(ReadBinaries(), 1u);
  g_sent.clear();
  EXPECT_EQ(CqemCardFileReader::ReadSelected(m_channel, out), 0u);
  EXPECT_EQ(ReadBinaries(), 1u);

  // A file larger than the offset field: reading stops at offset 0x7FFF.
  g_emptyForever = false;
  g_file.assign(0x9000, 'x');
  g_sent.clear();
  EXPECT_EQ(CqemCardFileReader::ReadPkcs15(m_channel, "", 0, 0, out), QEM_S_OK);
  EXPECT_EQ(out.size(), 0x8000u);
  for (const auto& apdu : g_sent) EXPECT_LE((apdu[2] << 8 | apdu[3]), 0x7FFF);

  // 6282 on the last piece keeps its data.
  g_file.assign(130, 'y');
  EXPECT_EQ(CqemCardFileReader::ReadSelected(m_channel, out), QEM_S_OK);
  EXPECT_EQ(out, g_file);
}

TEST_F(FileReader, Pkcs15ReaderSelectsTheApplicationFirst) {
  g_file = "abc";
  std::string out;
  EXPECT_EQ(CqemCardFileReader::ReadPkcs15(m_channel, "4401", 0, 0, out), QEM_S_OK);
  EXPECT_EQ(out, "abc");
  ASSERT_GE(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0].size(), 17u);
  EXPECT_EQ(g_sent[1], (std::vector<BYTE>{0x00, 0xA4, 0x02, 0x00, 0x02, 0x44, 0x01, 0x00}));
  g_file.assign(400, 'z');
  EXPECT_EQ(CqemCardFileReader::ReadPkcs15(m_channel, "3F0050154401", 10, 200, out), QEM_S_OK);
  EXPECT_EQ(out.size(), 200u) << "the path's length bounds the read";
}

}  // namespace
