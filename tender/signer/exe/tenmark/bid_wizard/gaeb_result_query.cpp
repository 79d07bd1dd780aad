// The stored bid result of a bill of quantities, read without touching the proxy: the integrity
// check runs on the wizard's worker thread while the window may show the same entry.
#include "tender/signer/exe/tenmark/bid_wizard/gaeb_result_query.h"

#include <QByteArray>

#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/gaeb_exchange.h"
#include "tender/signer/ui/gaeb_result_summary.h"
#include "tender/signer/ui/item_proxies.h"

namespace tenmark::wizard {

GaebResultInfo storedGaebResult(ALock* operation, DokuItemProxy& proxy) {
  if (!operation || !dynamic_cast<AbstractLvItemProxy*>(&proxy)) return {};
  const ContentEntry& entry = proxy.entry();
  if (entry.name_infoxml.isEmpty()) return {};
  QByteArray bytes;
  const QString name = proxy.folderPath() + entry.name_infoxml;
  if (!TenMarkFile::instance().readFile(operation, name.toUtf8().constData(), bytes, false)) return {};
  GaebResultSummary summary;
  if (!GaebExchange::readResults(summary, bytes) || summary.isEmpty()) return {};
  return GaebResultInfo{true, static_cast<int>(summary.openItems()), summary.vatText(), summary.currency()};
}

}  // namespace tenmark::wizard
