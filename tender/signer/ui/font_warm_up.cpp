#include "tender/signer/ui/font_warm_up.h"

#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>

namespace tenmark {

// fontconfig keeps the configuration FcInit loads as the current one, which Qt's database asks
// for; were Qt to ask while it is still loading, each would load one and the later be dropped.
FontWarmUp::FontWarmUp() : m_configuration([] { static_cast<void>(FcInit()); }) {}

FontWarmUp::~FontWarmUp() { join(); }

void FontWarmUp::startDatabase() {
  if (m_database.joinable() || !m_configuration.joinable()) return;
  m_database = std::thread([this] {
    m_configuration.join();
    static_cast<void>(QFontDatabase::families());
  });
}

void FontWarmUp::join() {
  if (m_database.joinable())
    m_database.join();
  else if (m_configuration.joinable())
    m_configuration.join();
}

}  // namespace tenmark
