// The user's proxy settings as read from the Internet Settings key and chosen per endpoint.
#include "tender/signer/service/proxy_settings.h"

#include <QLabel>
#include <QSettings>

#include <gtest/gtest.h>

#include "platform/ui/qt/registry_settings.h"
#include "tender/signer/service/lerf_soap.h"
#include "tender/signer/service/tests/lerf_service_fixture.h"
#include "testing/http_proxy_server.h"
#include "platform/ui/qt/dialog_script.h"

namespace {

void WriteInternetSettings(const QVariant& enable, const QVariant& server) {
  auto settings = platform::ui::OpenRegistrySettings(QSettings::UserScope, QStringLiteral("Microsoft"),
                                                     QStringLiteral("Windows"));
  settings->beginGroup(QStringLiteral("CurrentVersion/Internet Settings"));
  for (const auto& [name, value] : {std::pair{"ProxyEnable", enable}, std::pair{"ProxyServer", server}}) {
    if (value.isValid()) settings->setValue(QString::fromLatin1(name), value);
    else settings->remove(QString::fromLatin1(name));
  }
  settings->sync();
}

std::string Chosen(const tenmark::LerfProxySettings& settings, const char* endpoint) {
  const auto proxy = tenmark::proxyForEndpoint(settings, QString::fromLatin1(endpoint));
  return proxy ? proxy->host.toStdString() + ":" + std::to_string(proxy->port) : "none";
}

TEST(ProxySettings, InternetSettingsTable) {
  UiTestApp();
  struct Case {
    const char* name;
    QVariant enable, server;
    const char* forHttp;
    const char* forHttps;
  };
  const Case cases[] = {
      {"one host serves both", 1, "proxy:8080", "proxy:8080", "proxy:8080"},
      {"per scheme", 1, "http=a:1;https=b:2", "a:1", "b:2"},
      {"ftp ignored, blanks stripped", 1, "ftp=f:21; http=a:1;https=b:2", "a:1", "b:2"},
      {"https and socks only", 1, "https=b:2;socks=s:1080", "none", "b:2"},
      {"switched off", 0, "proxy:8080", "none", "none"},
      {"no ProxyEnable", QVariant(), "proxy:8080", "none", "none"},
      {"no ProxyServer", 1, QVariant(), "none", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteInternetSettings(c.enable, c.server);
    const auto settings = tenmark::readProxySettings();
    EXPECT_EQ(Chosen(settings, "http://service.invalid/x"), c.forHttp);
    EXPECT_EQ(Chosen(settings, "https://service.invalid/x"), c.forHttps);
    EXPECT_EQ(Chosen(settings, "ftp://service.invalid/x"), "none");
  }
}

TEST(ProxySettings, LoginAnsweredWith407AsksForProxyCredentialsAndUsesThem) {
  qem::testing::HttpProxyServer proxy({.user = "proxyuser", .password = "proxypass"});
  WriteInternetSettings(1, QString::fromStdString(proxy.address()));
  lerf_test::LerfServiceFixture service("proxy_login");
  service.setScript("checkUpdate answer NEW_42\n");
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({
      {"LoginDlg", {{"lineEditName", lerf_test::kUser}, {"lineEditPwd", lerf_test::kPassword}}, "buttonOk"},
      {"LoginDlg", {{"lineEditName", "proxyuser"}, {"lineEditPwd", "proxypass"}}, "buttonOk"},
  }));
  tenmark::LerfSoap client;
  QString proxyLabel;
  QObject::connect(client.loginDialog(), &QDialog::finished, [&] {
    if (proxyLabel.isEmpty() && platform::ui::DialogScript::StepsLeft() == 0)
      proxyLabel = client.loginDialog()->findChild<QLabel*>(QStringLiteral("textLabelError"))->text();
  });
  QStringList results;
  QObject::connect(&client, &tenmark::LerfSoapInterface::checkUpdateResponsed,
                   [&](QString& code, QString& result, void*&) { results << code << result; });
  client.checkUpdate(QStringLiteral("OLD_1"), nullptr);
  ASSERT_TRUE(ProcessUntil([&] { return !results.isEmpty() && !client.isPolling(); }));
  EXPECT_EQ(results, (QStringList{QString(), QStringLiteral("NEW_42")}));
  EXPECT_EQ(proxyLabel, QStringLiteral("Proxy server login"))
      << "the program's own text; German from its catalogue";
  EXPECT_GE(proxy.challenge_count(), 1);
  EXPECT_EQ(proxy.last_authorization(), "Basic cHJveHl1c2VyOnByb3h5cGFzcw==");
  EXPECT_EQ(tenmark::lerfProxyUser(), QStringLiteral("proxyuser"));
  EXPECT_EQ(service.requests().size(), 2u) << "login and checkUpdate reached the service";
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
  platform::ui::DialogScript::Deactivate();
  WriteInternetSettings(QVariant(), QVariant());
}

}  // namespace
