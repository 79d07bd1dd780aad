// The upload adapter against the loopback offer-upload service: the sequence, the wire form,
// service refusals, faults and HTTP errors, odd but valid answers, TLS, the proxy and bad input.
#include "tender/signer/exe/tenmark/upload/upload_adapter.h"

#include <gtest/gtest.h>

#include "offer_uploadH.h"
#include "platform/os/registry.h"
#include "tender/signer/exe/tenmark/upload/tests/offer_upload_fixture.h"
#include "testing/http_proxy_server.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QSettings>

#include <stdsoap2.h>

namespace {

using tenmark_test::OfferUploadServiceFixture;
using tenmark_test::OfferUploadServiceOptions;

// What the send hook saw: the operation of every piece, and whether to refuse the next one.
struct HookLog {
  UploadAdapter::SendStep saved = nullptr;
  UploadAdapter* adapter = nullptr;
  std::vector<int> operations;
  bool cancel = false;
};

int recordingHook(struct soap* soap, const char* bytes, std::size_t length) {
  auto* log = static_cast<HookLog*>(soap->user);
  if (log->cancel) return SOAP_USER_ERROR;
  const int result = log->saved(soap, bytes, length);
  if (result != SOAP_OK) return result;
  log->operations.push_back(log->adapter->operation());
  return SOAP_OK;
}

// An adapter on the fixture's service with the recording hook.
struct AdapterOnService {
  explicit AdapterOnService(const OfferUploadServiceFixture& service, const std::string& host = "127.0.0.1")
      : adapter(QString::fromStdString(service.endpoint(host)), &log.saved, recordingHook, {},
                QString::fromStdString(service.appDir().string())) {
    log.adapter = &adapter;
    adapter.context()->user = &log;
  }
  HookLog log;
  UploadAdapter adapter;
};

std::filesystem::path writeOffer(const OfferUploadServiceFixture& service, const std::string& bytes) {
  const auto path = service.appDir() / "offer.psp7";
  qem::testing::WriteWholeFile(path, bytes);
  return path;
}

TEST(UploadTimeoutsTest, SettingsOrSixtySeconds) {
  struct Case {
    const char* name;
    const char* value;  // null: key absent
    int expected;
  };
  const Case kTimeoutCases[] = {
      {"absent", nullptr, 60}, {"number", "5", 5}, {"zero", "0", 0}, {"no number", "soon", 60}};
  for (const Case& c : kTimeoutCases) {
    SCOPED_TRACE(c.name);
    const auto path = qem::testing::FreshTempPath("timeouts") / "settings.ini";
    QSettings settings(QString::fromStdString(path.string()), QSettings::IniFormat);
    if (c.value) {
      settings.setValue("biddingwizard/connectTimeout", c.value);
      settings.setValue("biddingwizard/receiveTimeout", c.value);
    }
    const UploadTimeouts timeouts = UploadTimeouts::fromSettings(settings);
    EXPECT_EQ(timeouts.connect, c.expected);
    EXPECT_EQ(timeouts.send, 60);
    EXPECT_EQ(timeouts.receive, c.expected);
  }
}

TEST(UploadAdapterTest, FullSequenceUploadsTheFileAndReadsTheReport) {
  OfferUploadServiceFixture service;
  AdapterOnService client(service);
  const std::string offer = std::string("offer bytes \x01\x02\xff", 15) + std::string(70000, 'x');
  QFile file(QString::fromStdString(writeOffer(service, offer).string()));

  client.adapter.authenticate("bidder", "secret pass");
  client.adapter.checkStatus(4711, 3);
  client.adapter.upload({4711, &file, "offer.psp7"});
  OfferUploadReport* report = nullptr;
  client.adapter.getReport(4711, report, true);

  EXPECT_EQ(service.stored("offer.psp7"), offer);
  const QByteArray sha = QCryptographicHash::hash(QByteArray::fromStdString(offer),
                                                  QCryptographicHash::Sha256).toHex();
  EXPECT_EQ(client.adapter.sentHash(), sha);
  ASSERT_NE(report, nullptr);
  ASSERT_NE(report->offer, nullptr);
  ASSERT_NE(report->affirmation, nullptr);
  ASSERT_NE(report->uploadBy, nullptr);
  EXPECT_EQ(report->offer->hash, sha.toStdString());
  EXPECT_EQ(report->offer->filename, "offer.psp7");
  EXPECT_EQ(report->uploadBy->username, "bidder");
  EXPECT_EQ(report->uploadBy->surname, "Mustermann");
  EXPECT_GT(report->uploadAt, 1700000000);
  EXPECT_FALSE(report->affirmation->data.empty());

  // Each piece reached the transport under its own operation number, in order.
  std::vector<int> seen;
  for (int op : client.log.operations)
    if (seen.empty() || seen.back() != op) seen.push_back(op);
  EXPECT_EQ(seen, (std::vector<int>{UploadAdapter::Authenticate, UploadAdapter::Status,
                                    UploadAdapter::Upload, UploadAdapter::Report}));

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 4u);
  const std::string& first = requests[0];
  EXPECT_NE(first.find("POST /dispatcher.php?plugin=OfferUploadServicePlugin&action=handle HTTP/1.1"),
            std::string::npos);
  EXPECT_NE(first.find("Content-Type: text/xml; charset=utf-8"), std::string::npos);
  // The SOAPAction names the built-in endpoint, whatever endpoint the request goes to.
  EXPECT_NE(first.find("SOAPAction: \"" TENMARK_UPLOAD_ENDPOINT "#authenticate\""),
            std::string::npos)
      << first;
  const auto envelope = first.find("<SOAP-ENV:Envelope");
  ASSERT_NE(envelope, std::string::npos);
  std::size_t at = envelope;
  for (const char* prefix : {"xmlns:SOAP-ENV=", "xmlns:SOAP-ENC=", "xmlns:xsi=", "xmlns:xsd=",
                             "xmlns:upload="}) {
    const auto next = first.find(prefix, at);
    ASSERT_NE(next, std::string::npos) << prefix;
    at = next;
  }
  std::string endpoint = service.endpoint();
  endpoint.replace(endpoint.find('&'), 1, "&amp;");
  EXPECT_NE(first.find("xmlns:upload=\"" + endpoint + "\""), std::string::npos) << first;
  EXPECT_NE(first.find("<upload:authenticate"), std::string::npos);
  EXPECT_NE(first.find("<username>bidder</username><password>secret pass</password>"),
            std::string::npos) << first;
  for (const auto& request : requests) EXPECT_EQ(request.find("xsi:type"), std::string::npos);
  EXPECT_NE(requests[2].find("</data><hash/><hashAlgorithm/></file>"), std::string::npos);
  EXPECT_NE(requests[3].find("<withAttachment>true</withAttachment>"), std::string::npos);
}

// Texts go out from Latin-1: markup characters escaped, letters from 160 up in UTF-8, a line
// feed kept (the runtime writes it as it is, which an XML reader takes as the same text).
TEST(UploadAdapterTest, TextsAreEscapedAndSentAsUtf8) {
  OfferUploadServiceFixture service;
  AdapterOnService client(service);
  client.adapter.authenticate(QString::fromLatin1("a&b<c>\nd\xe9"), "p");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("<username>a&amp;b&lt;c&gt;\nd\xc3\xa9</username>"), std::string::npos)
      << requests[0];
}

TEST(UploadAdapterTest, ServiceAnswersBecomeTheirExceptions) {
  struct Case {
    const char* name;
    const char* script;
    bool service;  // upload::UploadException, else SoapException
    int code;
    const char* message;
    const char* detail;
  };
  const Case kAnswerCases[] = {
      {"offer already in", "status\tcode\t1\tcommitted\tan offer is in\n", true, 1, "committed",
       "an offer is in"},
      {"version not up to date", "status\tcode\t10\told version\t\n", true, 10, "old version", ""},
      {"fault", "status\tfault\tService down\tmaintenance\n", false, SOAP_SVR_FAULT, "Service down",
       "maintenance"},
      {"HTTP 503", "status\thttp\t503\n", false, 503, "HTTP Error", nullptr},
  };
  for (const Case& c : kAnswerCases) {
    SCOPED_TRACE(c.name);
    OfferUploadServiceFixture service({c.script});
    AdapterOnService client(service);
    try {
      client.adapter.checkStatus(1, 1);
      ADD_FAILURE() << "no exception";
    } catch (const upload::UploadException& e) {
      EXPECT_TRUE(c.service);
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.message, c.message);
      EXPECT_EQ(e.detail, c.detail);
    } catch (const SoapException& e) {
      EXPECT_FALSE(c.service);
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.message, c.message);
      if (c.detail) {
        EXPECT_EQ(e.detail, c.detail);
      }
    }
  }
}

// Answers a strict reader would refuse: references, another order, extra members, a foreign
// response namespace, a missing or nil part.
TEST(UploadAdapterTest, OddButValidAnswersReadAsPlainOnes) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:f=\"urn:foreign\"><SOAP-ENV:Body "
      "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
  const std::string tail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
  struct Case {
    const char* name;
    std::string body;
    int code;  // -1: no status at all
  };
  const std::vector<Case> kStatusCases = {
      {"href to a later element",
       "<f:statusResponse><return href=\"#s1\"/></f:statusResponse>"
       "<multiRef id=\"s1\"><code>1</code><codeText>ref</codeText><message>m</message></multiRef>",
       1},
      {"members reordered and extra",
       "<f:statusResponse><return><extra><deep>x</deep></extra><message>m</message>"
       "<code>1</code><codeText>ref</codeText></return></f:statusResponse>",
       1},
      {"members with a prefix",
       "<f:statusResponse><return><f:message>m</f:message>"
       "<f:code>1</f:code><f:codeText>ref</f:codeText></return></f:statusResponse>",
       1},
      {"no return", "<f:statusResponse></f:statusResponse>", -1},
  };
  for (const Case& c : kStatusCases) {
    SCOPED_TRACE(c.name);
    OfferUploadServiceFixture service({"status\traw\t{dir}/answer.xml\n", true,
                                       std::string(qem::testing::kTlsLocalhostCert),
                                       std::string(qem::testing::kTlsLocalhostKey), true,
                                       {"answer.xml", head + c.body + tail}});
    AdapterOnService client(service);
    if (c.code < 0) {
      EXPECT_NO_THROW(client.adapter.checkStatus(1, 1));
      continue;
    }
    try {
      client.adapter.checkStatus(1, 1);
      ADD_FAILURE() << "no refusal";
    } catch (const upload::UploadException& e) {
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.message, "ref");
      EXPECT_EQ(e.detail, "m");
    }
  }

  // A report whose affirmation is nil and whose uploadBy is absent.
  OfferUploadServiceFixture service(
      {"report\traw\t{dir}/answer.xml\n", true, std::string(qem::testing::kTlsLocalhostCert),
       std::string(qem::testing::kTlsLocalhostKey), true,
       {"answer.xml", head +
                          "<f:reportResponse><return><uploadAt>7</uploadAt><offer><hash>ab</hash>"
                          "</offer><affirmation xsi:nil=\"true\"/></return></f:reportResponse>" +
                          tail}});
  AdapterOnService client(service);
  OfferUploadReport* report = nullptr;
  client.adapter.getReport(1, report, false);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->uploadAt, 7);
  ASSERT_NE(report->offer, nullptr);
  EXPECT_EQ(report->offer->hash, "ab");
  EXPECT_EQ(report->affirmation, nullptr);
  EXPECT_EQ(report->uploadBy, nullptr);
}

// Nothing leaves the machine when the peer cannot be trusted or the line is not encrypted.
TEST(UploadAdapterTest, UntrustedOrPlainEndpointsFailBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    OfferUploadServiceOptions options;
  };
  const Case kTransportCases[] = {
      {"unknown CA", {"", true, std::string(qem::testing::kTlsLocalhostCert),
                      std::string(qem::testing::kTlsLocalhostKey), false}},
      {"certificate of another name", {"", true, std::string(qem::testing::kSignerCert),
                                       std::string(qem::testing::kSignerKey), true}},
      {"plain http", {"", false}},
  };
  for (const Case& c : kTransportCases) {
    SCOPED_TRACE(c.name);
    OfferUploadServiceFixture service(c.options);
    AdapterOnService client(service);
    QFile file(QString::fromStdString(writeOffer(service, "offer").string()));
    try {
      client.adapter.upload({1, &file, "offer.psp7"});
      ADD_FAILURE() << "uploaded";
    } catch (const SoapException& e) {
      EXPECT_EQ(e.code, SOAP_HTTP_ERROR);
      EXPECT_EQ(e.message, "The connection to the upload service failed.");
      EXPECT_FALSE(e.detail.isEmpty());
    }
    EXPECT_TRUE(service.requests().empty());
  }
}

TEST(UploadAdapterTest, AnAnswerLateBeyondTheReceiveTimeoutIsATransportFailure) {
  OfferUploadServiceFixture service({"status\tdelay\t3000\n"});
  HookLog log;
  UploadAdapter adapter(QString::fromStdString(service.endpoint()), &log.saved, nullptr, {5, 1, 1},
                        QString::fromStdString(service.appDir().string()));
  try {
    adapter.checkStatus(1, 1);
    ADD_FAILURE() << "answered";
  } catch (const SoapException& e) {
    EXPECT_EQ(e.code, SOAP_HTTP_ERROR);
    EXPECT_TRUE(e.detail.contains("timed out", Qt::CaseInsensitive)) << e.detail.toStdString();
  }
}

TEST(UploadAdapterTest, UnreadableFileOrCancelledSendLeavesTheServiceUntouched) {
  OfferUploadServiceFixture service;
  AdapterOnService client(service);
  QFile missing(QString::fromStdString((service.appDir() / "absent.psp7").string()));
  try {
    client.adapter.upload({1, &missing, "absent.psp7"});
    ADD_FAILURE() << "uploaded";
  } catch (const SoapException& e) {
    EXPECT_EQ(e.code, SOAP_EOF);
  }

  client.log.cancel = true;
  try {
    client.adapter.withdraw(1);
    ADD_FAILURE() << "sent";
  } catch (const SoapException& e) {
    EXPECT_EQ(e.code, SOAP_USER_ERROR);
  }
  EXPECT_TRUE(client.log.operations.empty());
  EXPECT_TRUE(service.requests().empty());

  // An empty file is an empty offer, not a failure.
  QBuffer empty;
  client.log.cancel = false;
  client.adapter.upload({1, &empty, "empty.psp7"});
  EXPECT_EQ(service.stored("empty.psp7"), "");
}

TEST(UploadAdapterTest, ProxyAsksForCredentialsThenTunnelsWithThem) {
  constexpr const char* kSettingsKey =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  qem::testing::HttpProxyServer proxy(
      {qem::testing::HttpProxyOptions::Mode::Forward, "proxyuser", "proxy pass"});
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const DWORD enable = 1;
  RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                 sizeof enable);
  const std::string server = proxy.address();
  RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                 static_cast<DWORD>(server.size() + 1));
  RegCloseKey(key);

  {
    OfferUploadServiceFixture service;
    AdapterOnService client(service, "localhost");
    try {
      client.adapter.checkStatus(1, 1);
      ADD_FAILURE() << "no challenge";
    } catch (const SoapException& e) {
      EXPECT_EQ(e.code, 407);
      EXPECT_EQ(e.message, "HTTP Error");
    }
    EXPECT_TRUE(service.requests().empty());
    client.adapter.setProxyCredentials("proxyuser", "proxy pass");
    client.adapter.checkStatus(1, 1);
    EXPECT_EQ(proxy.last_authorization(), "Basic cHJveHl1c2VyOnByb3h5IHBhc3M=");
    EXPECT_GE(proxy.tunnel_count(), 1);
    EXPECT_EQ(service.requests().size(), 1u);
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
}

}  // namespace
