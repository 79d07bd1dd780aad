// The settings pages' common base.
#include "kernel/dialogs/settings_page.h"

#include "core/config/options_client.h"

CqemSettingsPage::CqemSettingsPage(QWidget* parent, CqemOptionsClient* options)
    : QWidget(parent), m_options(options ? *options : CqemGetOptionsClient()) {}
