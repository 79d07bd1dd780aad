// tendrix: the bidding application. Started with "-tenmark <exchange file>" by the signing
// application, with a tender or bid file, or alone; the exit code is the close's result.
#include <QDir>
#include <QSplitter>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTranslator>

#include <optional>

#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/qt_translations.h"
#include "platform/ui/qt/termination_quit.h"
#include "tender/bidding/app/application.h"
#include "tender/bidding/app/main_window.h"
#include "tender/bidding/app/registry_text.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/files/boxes.h"
#include "tender/bidding/files/file_names.h"
#include "tender/bidding/files/message_protocol.h"
#include "tender/bidding/frame/menu.h"
#include "tender/bidding/frame/popup_menu.h"
#include "tender/bidding/frame/text_pane.h"
#include "tender/bidding/frame/toolbar.h"
#include "tender/bidding/frame/totals_list.h"
#include "tender/bidding/forms/form_factory.h"
#include "tender/bidding/tree/search.h"
#include "tender/bidding/tree/tree.h"
#include "tender/signer/ui/font_warm_up.h"

namespace {

constexpr int kDefaultWidth = 900;
constexpr int kDefaultHeight = 500;

int run(int argc, char** argv) {
  using namespace tendrix;
  // The fonts are read while Qt connects, then while the settings, the catalogues and the frame
  // are set up.
  tenmark::FontWarmUp fonts;
  TX_Application application(argc, argv);
  if (!platform::ui::InstallQtMessagePump()) return kSaveFailed;
  platform::ui::QuitOnTermination();  // SIGTERM ends through the loop: working folders go
  fonts.startDatabase();
  const auto fontsDone = qScopeGuard([&fonts] { fonts.join(); });  // before the application goes
  application.setQuitOnLastWindowClosed(true);
  application.setLanguage(readRegistryString(QStringLiteral("pelmoware"), QStringLiteral("ten-mark"),
                                             QStringLiteral("language"), QString()));
  setProtocolLanguage(application.language());
  // Qt's own texts (shortcut names, its dialogs' buttons) in the chosen language, not the
  // system locale's the message pump installed.
  if (!application.language().isEmpty())
    platform::ui::LoadQtTranslations(application.language().toStdString());
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/language");
  QTranslator qtTranslator, ownTranslator;
  const QString base = QFileInfo(QCoreApplication::applicationFilePath()).fileName().section(QLatin1Char('.'), 0, 0);
  if (qtTranslator.load(QStringLiteral("qt_") + application.language(), folder)) application.installTranslator(&qtTranslator);
  if (ownTranslator.load(base + QLatin1Char('_') + application.language(), folder))
    application.installTranslator(&ownTranslator);

  // Arguments are the platform's 8-bit text, UTF-8 here.
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  const bool exchangeMode =
      !arguments.isEmpty() && arguments.first().compare(QLatin1String("-tenmark"), Qt::CaseInsensitive) == 0;
  TenDrix& controller = theTenDrix();
  controller.setApplication(&application);
  TX_DateiOperationen& files = controller.fileOperations();
  const bool hasLayout = files.loadSettings();
  TX_MainWindow window;
  controller.setTreeFactory([](TenDrix& owner, QWidget* parent) -> TX_TreeView* { return new TX_Tree(owner, parent); });
  controller.setFormFactory(createForm);
  controller.setComplementEditor(runComplementEditor);
  controller.setSearchFactory(createSearchDialog);
  controller.setMainWindow(&window, exchangeMode);
  auto* menu = new TX_Menu(controller, exchangeMode, &window);
  window.setMenuBar(menu);
  QObject::connect(&controller, &TenDrix::documentActionsEnabled, menu, &TX_Menu::setDocumentActionsEnabled);
  auto* toolbar = new TX_Toolbar(*menu, controller, exchangeMode, &window);
  window.addToolBar(toolbar);
  QObject::connect(&controller, &TenDrix::documentActionsEnabled, toolbar, &TX_Toolbar::setDocumentActionsEnabled);
  auto* totals = new TX_Summe(nullptr);  // the splitter takes it in the totals list's place
  controller.setTotalsView(totals);
  QObject::connect(&controller, &TenDrix::nodeShown, totals, &TX_Summe::showPath);
  auto* text = new TX_TextEditPane(controller);  // the splitter takes it in the text pane's place
  controller.setTextView(text);
  QObject::connect(&controller, &TenDrix::nodeShown, text, [text](GaebElement* node) { text->setGaebObject(node); });
  if (auto* tree = static_cast<TX_Tree*>(controller.tree()))
    tree->setPopupHandler([menu, &controller](QWidget* parent, const QPoint& global) {
      TX_PopupMenu popup(*menu, controller, parent);
      popup.exec(global);
    });
  window.setWindowTitle(QCoreApplication::translate("TenDrix", "Tendrix"));
  window.show();
  controller.selectNode(nullptr, 0);
  const TX_SettingsData& layout = files.settings();
  if (hasLayout) {
    window.setGeometry(QRect(QPoint(layout.left, layout.top), QPoint(layout.right, layout.bottom)));
    controller.mainSplitter()->setSizes({layout.mainSize, std::max(0, window.height() - layout.mainSize)});
    controller.mainSplitter()->show();
    controller.topSplitter()->setSizes({layout.topSize, std::max(0, window.width() - layout.topSize)});
  } else {
    window.resize(kDefaultWidth, kDefaultHeight);
  }
  if (exchangeMode) {
    files.startFromExchange(arguments.size() > 1 ? arguments.at(1) : QString());
  } else if (!arguments.isEmpty()) {
    const QString& file = arguments.first();
    if (isTenderFileName(file)) files.openFile(QString(), file);
    else if (isBidFileName(file)) files.openFile(file, QString());
    else
      showInformation("extension", &window, QStringLiteral("Tendrix"),
                      QCoreApplication::translate(
                          "TenDrix",
                          "Anhand der Dateiextension konnte nicht entschieden werden wie die "
                          "Datei zu behandeln ist.\nBitte öffnen Sie die Datei mit den "
                          "Funktionen des Tendrixs."));
  }
  // The save question comes while the window still stands: "Abbrechen" leaves it as it was.
  std::optional<int> closed;
  window.setCloseQuestion([&controller, &closed] {
    const int result = controller.closeDown();
    if (result == kSaveCancelled) return false;
    closed = result;
    return true;
  });
  fonts.join();
  for (;;) {
    application.exec();
    // The loop also ends without a close of the window (SIGTERM): then the question comes now,
    // and "Abbrechen" runs the loop again over the window, which still stands.
    const int result = closed ? *closed : controller.closeDown();
    if (result != kSaveCancelled) return result;
  }
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
