// Tests of CqemApduChannel against a fake host that plays the kernel's token interface.
#include "core/base/apdu_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FakeHost final : public CqemHostInterface {
 public:
  struct Call {
    char kind;
    DWORD item, token, flags;
    std::string value;
  };
  bool connected = true;
  LONG answer = 0x9000;
  std::string responseText;  // base64, as the kernel returns it
  std::vector<Call> calls;

  bool IsConnected() const override { return connected; }
  LONG SetData(DWORD item, DWORD token, const CqemString& value, DWORD flags) override {
    calls.push_back({'S', item, token, flags, value.GetText()});
    return answer;
  }
  LONG GetData(DWORD item, DWORD token, CqemString& value, DWORD flags) override {
    calls.push_back({'G', item, token, flags, {}});
    value.SetText(responseText.c_str());
    return 0;
  }
};

TEST(ApduChannel, SendsBase64AndDecodesTheResponse) {
  FakeHost host;
  host.answer = 0x6A82;
  host.responseText = "AQID";  // 01 02 03
  CqemApduChannel channel(&host, 0x1004);
  const BYTE select[] = {0x00, 0xA4, 0x04, 0x0C};
  CqemString response;
  BYTE sw1 = 0, sw2 = 0;
  EXPECT_EQ(channel.Transmit(select, sizeof select, response, &sw1, &sw2), 0x6A82);
  EXPECT_EQ(sw1, 0x6A);
  EXPECT_EQ(sw2, 0x82);
  EXPECT_EQ(response.GetLength(), 3u);
  EXPECT_EQ(response.IsEqualBytes("\x01\x02\x03", 3), QEM_S_OK);
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[0].kind, 'S');
  EXPECT_EQ(host.calls[0].item, QEM_DATA_APDU_COMMAND);
  EXPECT_EQ(host.calls[0].token, 0x1004u);
  EXPECT_EQ(host.calls[0].flags, QEM_DATA_TOKEN_FLAG);
  EXPECT_EQ(host.calls[0].value, "AKQEDA==");
  EXPECT_EQ(host.calls[1].item, QEM_DATA_APDU_RESPONSE);
}

TEST(ApduChannel, SendsNothingWithoutHostTokenOrConnection) {
  FakeHost host;
  host.connected = false;
  const BYTE command[] = {0x00, 0x84, 0x00, 0x00, 0x08};
  CqemString response("stale");
  BYTE sw1 = 1, sw2 = 2;
  struct Case {
    const char* name;
    CqemHostInterface* host;
    DWORD token;
  };
  const Case kCases[] = {
      {"no host", nullptr, 4}, {"no token", &host, 0}, {"not connected", &host, 4}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemApduChannel channel(c.host, c.token);
    EXPECT_EQ(channel.Transmit(command, sizeof command, response, &sw1, &sw2),
              static_cast<LONG>(QEM_E_NOT_INITIALIZED));
  }
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(sw1, 1);
  EXPECT_EQ(response.GetLength(), 0u);
}

TEST(ApduChannel, AFailedCallReadsNoResponse) {
  FakeHost host;
  host.answer = static_cast<LONG>(0xE100FFFFu);
  host.responseText = "AQID";
  CqemApduChannel channel(&host, 8);
  const BYTE command[] = {0x00, 0xB0, 0x00, 0x00, 0x00};
  CqemString response;
  BYTE sw1 = 0x11, sw2 = 0x22;
  EXPECT_EQ(channel.Transmit(command, sizeof command, response, &sw1, &sw2),
            static_cast<LONG>(0xE100FFFFu));
  EXPECT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(sw1, 0x11);
  EXPECT_EQ(response.GetLength(), 0u);
}

}  // namespace
