/*
 * Opens a tender together with its bid and saves the result as a bid in one of three GAEB formats.
 * Whatever was read ends up in the one DA XML document of the host's file state, on which totals,
 * views and saving work. Opening picks the format from the files' content, reads and checks both
 * files, lets the comparison carry the bid's entries into the tender, shows the protocol and ends
 * in a common finishing step. Saving goes the other way: pending edits are flushed into the
 * document, which is then written directly or first turned into a GAEB model. Formats and paths in
 * the file state are set only along the way and steer later saves.
 */
#include "tender/bidding/files/bid_files.h"

#include <cerrno>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/file_kind.h"
#include "platform/gaeb/gaeb_model.h"
#include "tender/bidding/calc/bidder_address.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/totals.h"
#include "tender/bidding/files/bid_check_2000.h"
#include "tender/bidding/files/bid_check_xml.h"
#include "tender/bidding/files/boxes.h"
#include "tender/bidding/files/file_host.h"
#include "tender/bidding/files/library_run.h"
#include "tender/bidding/files/message_box.h"
#include "tender/bidding/files/message_protocol.h"
#include "tender/bidding/files/safe_write.h"

namespace tendrix {
namespace {

using platform::gaeb::GAEB_GAEB;
using platform::gaeb::GXML_GAEB;

QString txt(const char* text) { return QCoreApplication::translate("TX_DateiOperationen", text); }

// The library takes paths as byte strings, so the name is converted to the encoding the system
// uses for file names.
std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The kind comes from the library's detection and not from the ending. An empty path is answered
// here without touching the disk.
std::string kindOf(const QString& path) {
  return path.isEmpty() ? std::string("unknown") : platform::gaeb::DetectFileKind(native(path));
}

// Really opens the file instead of asking for its existence, so one that exists but may not be
// read counts as unreadable. The handle closes with the local object.
bool canRead(const QString& path) {
  QFile file(path);
  return !path.isEmpty() && file.open(QIODevice::ReadOnly);
}

// The protocol's heading for a file: its kind, a tender's or a bid's, XML by its ending.
QString fileHeading(bool tender, const QString& path) {
  const bool xml = path.endsWith(tender ? QStringLiteral(".x83") : QStringLiteral(".x84"), Qt::CaseInsensitive);
  return txt(tender ? (xml ? "Auswertung der X83 Datei" : "Auswertung der D83 Datei")
                    : (xml ? "Auswertung der X84 Datei" : "Auswertung der D84 Datei"));
}

// The protocol of a file that could not be read: the reader's messages and the sentence that
// says so, with the file's name.
QString unreadableProtocol(const platform::gaeb::GaebMessageList* messages, const QString& path) {
  // The sentence with the file's name is added in either case, so the protocol is never empty even
  // if the reader left no message or no list is given.
  const QString said = txt(kProtocolError) + QLatin1Char(' ') +
                       txt("Die Datei %1 kann nicht gelesen werden.").arg(path) + QLatin1Char('\n');
  return messages && !messages->Empty() ? messageProtocol(messages) + said : said;
}

}  // namespace

// Sections are meant to be strung together: the first one opens the html and body elements, each
// further one begins with a paragraph. Exactly the leading section must therefore be passed as
// first.
QString TX_BidFiles::protocolSection(bool first, const QString& heading, const QString& path, const QString& protocol) {
  return (first ? QStringLiteral("<html><body><b>") : QStringLiteral("<p><b>")) + heading + QStringLiteral(": ") + path +
         QStringLiteral("</b><br>") + protocolToHtml(protocol);
}

void TX_BidFiles::showProtocol(const QString& html) {
  TX_MessageBox box(m_host.mainWindow(), txt("Protokoll").toLatin1().constData(), true);
  box.showText(html.toLatin1());
}

bool TX_BidFiles::loadXml(GXML_GAEB& document, const QString& path, const QString& options, const QString& label) {
  return runWithProgress(label, [&](platform::gaeb::GaebProgress& sink) {
    return document.Read(native(path), options.toStdString(), &sink);
  });
}

bool TX_BidFiles::loadGaeb2000(GAEB_GAEB& model, const QString& path, const QString& label) {
  return runWithProgress(label, [&](platform::gaeb::GaebProgress& sink) {
    // Options left from an earlier use of the model must not influence this reading, so they are
    // reset before the file is touched.
    model.ResetOptions();
    return model.Read(native(path), &sink);
  });
}

bool TX_BidFiles::loadGaeb90(GAEB_GAEB& model, const QString& path, const QString& label) {
  return runWithProgress(label, [&](platform::gaeb::GaebProgress& sink) {
    // The XML setting is asked before the reset and put back after it, so the caller's choice
    // outlives the reset. The branch of openFile for files of unknown kind relies on this.
    const bool xml = model.EnabledXml();
    model.ResetOptions();
    model.SetOption("enableGaeb90");
    if (xml) model.SetOption("enableGaebXml");
    return model.Read(native(path), &sink);
  });
}

// The outcome is not returned but lies in the document's message list, which the callers turn into
// the protocol right after this.
void TX_BidFiles::checkXml(GXML_GAEB& document) {
  runWithProgress(txt("Überprüfen der GAEB Datei"), [&](platform::gaeb::GaebProgress&) {
    document.Check(1);
    return true;
  }, true);
}

void TX_BidFiles::checkGaeb2000(GAEB_GAEB& model) {
  runWithProgress(txt("Überprüfen der GAEB Datei"), [&](platform::gaeb::GaebProgress&) {
    model.Check(1);
    return true;
  }, true);
}

// Despite its name this also changes the tender: the checker takes the bid's prices and texts over
// in the same pass. The returned text is the report, and ok may be null when the caller does not
// need the verdict.
QString TX_BidFiles::compareXml(GXML_GAEB& tender, GXML_GAEB& bid, const QString& tenderPath, const QString& bidPath,
                                bool* ok) {
  QString report;
  const bool result = runWithProgress(txt("Überprüfen der GAEB Dateien"), [&](platform::gaeb::GaebProgress&) {
    TX_AngebotsAbgleichXml checker(tender, bid);
    const bool belongs = checker.check(tenderPath, bidPath);
    // The checker lives only inside the lambda, so its report has to be copied out before the
    // lambda ends.
    report = checker.report();
    return belongs;
  }, true);
  if (ok) *ok = result;
  return report;
}

// The counterpart for the GAEB models. The bid's entries land in the tender model, not in the
// document, so the transfer to XML has to follow this call.
QString TX_BidFiles::compareGaeb2000(GAEB_GAEB& tender, GAEB_GAEB& bid, const QString& tenderPath,
                                     const QString& bidPath, bool flag, bool* ok) {
  QString report;
  const bool result = runWithProgress(txt("Überprüfen der GAEB Dateien"), [&](platform::gaeb::GaebProgress&) {
    TX_AngebotsAbgleich2000 checker(tender, bid);
    const bool belongs = checker.check(tenderPath, bidPath, flag);
    report = checker.report();
    return belongs;
  }, true);
  if (ok) *ok = result;
  return report;
}

// The callers empty the document before this, so nothing of a previously opened file is left
// beside the new content.
void TX_BidFiles::transferToXml(GAEB_GAEB& model, GXML_GAEB& document) {
  runWithProgress(txt("Transfer der GAEB Inhalte"), [&](platform::gaeb::GaebProgress& sink) {
    return model.TransferToXml(document, "3.1", &sink);
  }, true);
}

// True means that the requested files were opened or that the bid may be created. The early
// returns with false skip finish, so no views are rebuilt then; a DA XML tender whose bid is
// merely missing also gives false, but passes through finish and stays open.
bool TX_BidFiles::openFile(const QString& bidPathIn, const QString& tenderPathIn) {
  TX_FileState& state = m_host.fileState();
  // Both paths are copied because the state's own path strings are cleared below. If a caller
  // passed one of those by reference, it would be empty by the time it is needed.
  const QString B = bidPathIn;
  QString T = tenderPathIn;
  // The views let go of the document before it is cleared and refilled; finish builds them again.
  m_host.releaseViews();
  state.bidVersion.clear();
  state.bidVersionDate.clear();
  state.bidVersionYear.clear();
  if (T.isEmpty()) {
    // A name derived from the bid's is tried first, and the dialog appears only if that file
    // cannot be opened for reading.
    T = siblingFileName(B, QStringLiteral("83"));
    if (!canRead(T)) {
      const std::string kind = kindOf(B);
      // The bid's own format comes first in the list because the dialog starts with the first
      // filter. For a GAEB 2000 bid this offers *.p83 files at once.
      const QString filters =
          kind == "GAEBDAXML" ? QStringLiteral("GAEB-XML (*.x83);;GAEB90 (*.d83);;GAEB2000 (*.p83)")
          : kind == "GAEB2000" ? QStringLiteral("GAEB2000 (*.p83);;GAEB90 (*.d83);;GAEB-XML (*.x83)")
                               : QStringLiteral("GAEB90 (*.d83);;GAEB2000 (*.p83);;GAEB-XML (*.x83)");
      QFileDialog dialog(m_host.mainWindow(), txt("D83 Öffnen der Ausschreibungsdatei"), T, filters);
      dialog.setObjectName(QStringLiteral("open file"));
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      dialog.setFileMode(QFileDialog::ExistingFile);
      // Cancelling leaves the tender's path empty and does not stop the opening; the code below
      // has to cope with a bid alone.
      T = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                 : QString();
    }
  }
  m_host.setCaption(B, T);
  // Formats and paths are reset before anything is read and set again one by one after each
  // success, so they do not describe the files opened before.
  state.tenderFormat = state.bidFormat = GaebFormat::None;
  state.tenderPath.clear();
  state.bidPath.clear();

  // The bid decides the format. If its kind is not one of the three, as with a bid that is still
  // to be created, the tender's kind is used instead.
  std::string kind = kindOf(B);
  if (kind != "GAEBDAXML" && kind != "GAEB2000" && kind != "GAEB90") kind = kindOf(T);
  bool result = false;
  GXML_GAEB& document = state.document;

  if (kind == "GAEBDAXML") {
    const QString label = txt("Lesen der GAEB XML Datei");
    document.Clear();
    if (loadXml(document, T, {}, label)) {
      state.tenderFormat = GaebFormat::DaXml;
      state.tenderPath = T;
      checkXml(document);
      // The tender's messages become text before the comparison alters the document, so this
      // section speaks of the file as it was read.
      const QString p1 = messageProtocol(&document.Messages());
      // The bid lives only in this block. What is to remain of it must reach the document through
      // compareXml or be copied into the state, as the version fields are.
      GXML_GAEB bid;
      if (!B.isEmpty() && QFileInfo::exists(B)) {
        if (loadXml(bid, B, {}, label)) {
          result = true;
          state.bidFormat = GaebFormat::DaXml;
          state.bidPath = B;
          state.bidVersion = textOf(bid.Find("GAEBInfo"), "Version");
          state.bidVersionDate = textOf(bid.Find("GAEBInfo"), "VersDate");
          checkXml(bid);
          const QString p2 = messageProtocol(&bid.Messages());
          const QString p3 = compareXml(document, bid, T, B);
          showProtocol(protocolSection(true, txt("Auswertung der X83 Datei"), T, p1) +
                       protocolSection(false, txt("Auswertung der X84 Datei"), B, p2) +
                       QStringLiteral("<p><b>") + txt("Auswertung der Datenübernahme") + QStringLiteral(": </b><br>") +
                       protocolToHtml(p3));
        } else {
          // A bid that exists but cannot be read is shown, and nothing is left that a save
          // could write over it.
          showProtocol(protocolSection(true, txt("Auswertung der X84 Datei"), B, messageProtocol(&bid.Messages())));
          document.Clear();
          state.tenderFormat = GaebFormat::None;
          state.tenderPath.clear();
          return false;
        }
      } else if (!B.isEmpty() && m_host.bidFileExpectedNew()) {
        // The signing application expects this run to create the bid: no failure.
        result = true;
        state.bidFormat = GaebFormat::DaXml;
        state.bidPath = B;
      }
      // This is decided by the tender and also when there is no bid yet. Only the exact text "Yes"
      // permits comments.
      m_host.commentsPermitted(rawTextOf(document.Find("PrjInfo"), "BidCommPerm") == "Yes");
    } else if (!T.isEmpty()) {
      // A tender that cannot be read is said, with its name; nothing of it stays open.
      showProtocol(protocolSection(true, fileHeading(true, T), T, unreadableProtocol(&document.Messages(), T)));
      document.Clear();
      return false;
    }
  } else if (kind == "GAEB2000" || kind == "GAEB90") {
    const bool legacy90 = kind == "GAEB90";
    const GaebFormat format = legacy90 ? GaebFormat::Gaeb90 : GaebFormat::Gaeb2000;
    const QString label = txt("Laden der GAEB Datei");
    GAEB_GAEB tender;
    tender.SetOption("enableGaeb90");
    const bool tenderRead = legacy90 ? loadGaeb90(tender, T, label) : loadGaeb2000(tender, T, label);
    if (!tenderRead && B.isEmpty() && !T.isEmpty()) {
      // A tender opened alone that cannot be read is said, with its name.
      showProtocol(protocolSection(true, fileHeading(true, T), T, unreadableProtocol(&tender.Messages(), T)));
      document.Clear();
      return false;
    }
    // The tender could not be read but a bid was named, so the bid is read into the same model and
    // opened alone. The tender's format and path stay unset.
    if (!tenderRead) {
      // The messages of the failed reading are dropped first, or they would appear in the protocol
      // under the bid's name.
      tender.ClearMessages();
      result = legacy90 ? loadGaeb90(tender, B, label) : loadGaeb2000(tender, B, label);
      document.Clear();
      // The two formats differ in order. GAEB 90 is checked here and transferred only after its
      // protocol was built; GAEB 2000 is transferred at once and gets no separate check.
      if (legacy90) checkGaeb2000(tender);
      else transferToXml(tender, document);
      state.bidFormat = format;
      state.bidPath = B;
      showProtocol(protocolSection(true, txt("Auswertung der D84 Datei"), B, messageProtocol(&tender.Messages())));
      if (legacy90) transferToXml(tender, document);
    } else {
      checkGaeb2000(tender);
      const QString p1 = messageProtocol(&tender.Messages());
      state.tenderFormat = format;
      state.tenderPath = T;
      result = true;
      GAEB_GAEB bid;
      if (legacy90) {
        bid.SetOption("enableGaeb90");
        // The callback holds a reference to the tender model. That model is declared before the
        // bid and so outlives it, and the callback is set before the bid is read.
        bid.SetTenderDocumentCallback([&tender] { return &tender; });
      }
      // Existence and readability are kept apart because they lead to different ends: a bid that
      // was read is compared, one that is unreadable ends the opening, and one that is missing may
      // be created.
      const bool bidExists = !B.isEmpty() && QFileInfo::exists(B);
      const bool bidRead = bidExists && (legacy90 ? loadGaeb90(bid, B, label) : loadGaeb2000(bid, B, label));
      if (bidRead) {
        checkGaeb2000(bid);
        const QString p2 = messageProtocol(&bid.Messages());
        state.bidFormat = format;
        state.bidPath = B;
        // For GAEB 90 the version fields stay empty, as they were cleared at the start.
        if (!legacy90) {
          const platform::gaeb::GaebElement* info = bid.Find("GAEBInfo");
          state.bidVersion = textOf(info, "Version");
          // The numbers come as floating point; the cast makes a month of 5.0 appear as "5".
          state.bidVersionDate = QString::number(static_cast<int>(numberOf(info, "VersMon")));
          state.bidVersionYear = QString::number(static_cast<int>(numberOf(info, "VersJahr")));
        }
        // The order matters: the comparison fills the tender model with the bid's entries, and
        // only the transfer after it brings them into the document. Swapped, the document would
        // show the bare tender.
        const QString p3 = compareGaeb2000(tender, bid, T, B, false);
        showProtocol(protocolSection(true, txt("Auswertung der D83 Datei"), T, p1) +
                     protocolSection(false, txt("Auswertung der D84 Datei"), B, p2) + QStringLiteral("<p><b>") +
                     txt("Auswertung der Datenübernahme") + QStringLiteral(": </b><br>") + protocolToHtml(p3));
        document.Clear();
        transferToXml(tender, document);
      } else if (bidExists) {
        // Exists but unreadable: its protocol, and the opening fails without offering to
        // create (and later overwrite) it.
        showProtocol(protocolSection(true, txt("Auswertung der D83 Datei"), T, p1) +
                     protocolSection(false, txt("Auswertung der D84 Datei"), B, messageProtocol(&bid.Messages())));
        document.Clear();
        state.tenderFormat = GaebFormat::None;
        state.tenderPath.clear();
        return false;
      } else {
        document.Clear();
        // The question comes only if a bid was named and the host does not already expect a new
        // file. A tender opened without any bid name goes straight on, and any answer but Yes ends
        // the opening.
        if (!B.isEmpty() && !m_host.bidFileExpectedNew()) {
          const auto answer = showBox(
              "createBid", m_host.mainWindow(), QMessageBox::Information, txt("Tendrix"),
              txt("Es wurde die Datei %1 gefunden und geladen.\nDie D84 Datei %2 ist nicht vorhanden.\nSoll sie "
                 "angelegt werden?\n\n").arg(state.tenderPath, B),
              {{QMessageBox::Yes, txt("Ja")}, {QMessageBox::No, txt("Nein")}, {QMessageBox::Cancel, txt("Abbrechen")}},
              QMessageBox::Yes, QMessageBox::Cancel);
          if (answer != QMessageBox::Yes) return false;
        }
        transferToXml(tender, document);
        // A tender read without its bid starts with empty bidder complements.
        TX_Completion::clearBidderTexts(document.Root());
        // Nothing has been written to this path yet; format and name are noted so that the new bid
        // is known to the state.
        state.bidFormat = format;
        state.bidPath = B;
        showProtocol(protocolSection(true, txt("Auswertung der D83 Datei"), T, p1));
        // A new bid gets the bidder from the settings at once, whereas finish fills in the address
        // only where the document has none.
        writeBidderAddress(document.Root(), m_host.settingsBidder());
      }
    }
  } else {
    // Neither file shows its kind at its start: each given file is read in turn, the tender
    // first, and the protocol heads each one tried by its own kind and name.
    GAEB_GAEB model;
    QString protocol;
    for (const auto& [path, tender] : {std::pair{T, true}, std::pair{B, false}}) {
      // The second file is read only if the first one failed, so at most one of them ends up in
      // the model.
      if (result || path.isEmpty()) continue;
      // Messages are cleared for each try, so that every section of the protocol holds only those
      // of its own file.
      model.ClearMessages();
      // Together with loadGaeb90, which keeps this setting and adds its own, the reader gets a try
      // with both the XML and the GAEB 90 option on.
      model.SetOption("enableGaebXml");
      result = loadGaeb90(model, path, txt("Laden der GAEB Datei"));
      if (result) checkGaeb2000(model);
      protocol += protocolSection(protocol.isEmpty(), fileHeading(tender, path), path,
                                  result ? messageProtocol(&model.Messages())
                                         : unreadableProtocol(&model.Messages(), path));
    }
    if (!protocol.isEmpty()) showProtocol(protocol);
    document.Clear();
    if (result) transferToXml(model, document);
    state.bidPath = B;
  }
  finish(B);
  return result;
}

// Brings everything that depends on the document up to date after an opening. It may meet an empty
// document, so the steps on the bill are guarded by boq and the views are rebuilt in any case.
void TX_BidFiles::finish(const QString& B) {
  TX_FileState& state = m_host.fileState();
  platform::gaeb::GaebElement& root = state.document.Root();
  platform::gaeb::GaebElement* boq = state.document.Find("Award/BoQ");
  // The zero is stored before the totals are worked out. The path is created if needed, but only
  // when there is a bill to hold it.
  if (state.noVat && boq) storeNumber(*state.document.Ensure("Award/BoQ/BoQInfo/Totals"), "VAT", 0);
  TX_Totals totals(state.calc, [this](TX_NoticeKind, const QString& text) {
    showWarning("currency", m_host.mainWindow(), txt("Tendrix"), text);
  });
  if (!B.isEmpty() && boq) {
    // Stored first, then recalculated (which brings the stored section totals up to date).
    const double stored = totals.boqNetTotal(*boq, false);
    const double recalculated = totals.boqNetTotal(*boq, true);
    // The comparison is exact on purpose of the flag: stored section totals of 100 against 110
    // from the items mark the file as modified, since the recalculation has already changed the
    // document. Had the recalculation run first, both calls would give the same sum.
    if (stored != recalculated) state.modified = true;
  }
  // Without a bid there is nothing to remind of, and with noVat the value was set to zero above.
  if (!B.isEmpty() && !state.noVat && !TX_Completion::isVatEntered(root))
    showWarning("vat", m_host.mainWindow(), txt("Tendrix"), txt("Die Umsatzsteuer ist nicht eingetragen!"));
  m_host.rebuildViews();
  // Only data that is there is taken over, and said to be.
  const BidderAddress fromSettings = m_host.settingsBidder();
  // An address already in the document takes precedence over the settings. The Award must exist,
  // so no address is written into an empty document.
  if (readBidderAddress(root).isEmpty() && !fromSettings.isEmpty() && state.document.Find("Award")) {
    writeBidderAddress(root, fromSettings);
    state.modified = true;
    showInformation("bidderData", m_host.mainWindow(), QStringLiteral("Tendrix"), txt("Bieterdaten wurden aus den Einstellungen übernommen."));
  }
}

// The order is part of the contract with saveAs, which takes index 0 as DA XML, 1 as GAEB 2000 and
// 2 as GAEB 90, both to preselect a filter and to read the choice back.
QStringList TX_BidFiles::saveFilters() {
  return {QStringLiteral("GAEB-XML (*.x84)"), QStringLiteral("GAEB2000 (*.p84)"), QStringLiteral("GAEB90 (*.d84)")};
}

// Returns whether the file was written. The protocol is filled only when writing one of the two
// GAEB models fails; on success and for DA XML it stays as the caller passed it.
bool TX_BidFiles::writeFormat(const QString& path, GaebFormat format, QString& protocol) {
  TX_FileState& state = m_host.fileState();
  if (format == GaebFormat::Gaeb90 || format == GaebFormat::Gaeb2000) {
    GAEB_GAEB model;
    {
      // The inner block ends the progress dialog before the file is written. The sink refers to
      // the dialog and is declared after it, so it is destroyed first.
      std::unique_ptr<QProgressDialog> dialog(makeProgressDialog(txt("Speichere GAEB Datei")));
      TX_ProgressSink sink(*dialog);
      model.TakeFromXml(state.document, &sink);
    }
    if (format == GaebFormat::Gaeb90) {
      // The model was filled from XML and has no target format of its own; these options choose it
      // and must be set before the writing starts.
      model.SetOption("enableGaeb90");
    } else {
      model.SetOption("disableGaeb90");
    }
    model.SetOption("disableGaebXml");
    int osError = 0;
    if (writeGaebSafely(model, path, &osError)) return true;
    // An error number from the system means the disk or the rights were the trouble, which gets a
    // fixed sentence. With 0 the library itself refused, and its messages tell why.
    protocol = osError != 0 ? txt("Fataler Fehler beim Speichern!") + QLatin1Char('\n') : messageProtocol(&model.Messages());
    return false;
  }
  int osError = 0;
  return writeXmlSafely(state.document, path, &osError);
}

void TX_BidFiles::failedSave(const QString& path, const QString& protocol) {
  showProtocol(QStringLiteral("<html><body><b>") + txt("Auswertung der Speicherung") + QStringLiteral(": ") + path +
               QStringLiteral("</b><br>") + protocolToHtml(protocol) + QStringLiteral("<p><b>") +
               txt("Die Speicherung wurde nicht durchgeführt.") + QStringLiteral("</b>"));
}

bool TX_BidFiles::save(const QString& path, GaebFormat format) {
  std::unique_ptr<QProgressDialog> dialog(makeProgressDialog(txt("Speichere GAEB Datei")));
  // Pending events are handled once so that the progress dialog can be drawn before the longer
  // work begins.
  processPendingEvents();
  // Input still held in the views has to reach the document first, or the file would lack what was
  // typed last.
  m_host.flushEdits();
  TX_FileState& state = m_host.fileState();
  // The document began as the tender and now goes out as the bid, which is exchange phase 84.
  // Without an Award there is nothing to relabel.
  if (state.document.Find("Award")) state.document.SetExchangePhase("84");
  if (platform::gaeb::GaebElement* info = state.document.Find("GAEBInfo")) storeText(*info, "ProgName", "Tendrix");
  QString protocol;
  const bool written = writeFormat(path, format, protocol);
  if (!written) {
    // The progress dialog is removed before the protocol opens, so that it does not stand beside
    // the message box.
    dialog.reset();
    failedSave(path, protocol);
  }
  return written;
}

// False stands for a cancelled dialog as well as for a failed writing; only the latter shows a
// protocol.
bool TX_BidFiles::saveAs() {
  m_host.flushEdits();
  TX_FileState& state = m_host.fileState();
  const QStringList filters = saveFilters();
  // The tender's format is proposed, so a GAEB 90 tender is answered in GAEB 90 unless the user
  // picks another filter.
  const QString preselected = state.tenderFormat == GaebFormat::Gaeb90     ? filters[2]
                              : state.tenderFormat == GaebFormat::Gaeb2000 ? filters[1]
                                                                           : filters[0];
  if (state.bidPath.isEmpty()) state.bidPath = siblingFileName(state.tenderPath, QStringLiteral("84"));
  if (state.document.Find("Award")) state.document.SetExchangePhase("84");
  QFileDialog dialog(m_host.mainWindow(), txt("D84 Angebotsabgabe speichern unter"), state.bidPath,
                     filters.join(QStringLiteral(";;")));
  dialog.setObjectName(txt("Speichern"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.selectNameFilter(preselected);
  if (!state.bidPath.isEmpty()) dialog.selectFile(state.bidPath);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QString chosen = dialog.selectedFiles().first();
  if (chosen.isEmpty()) return false;
  const QString filter = dialog.selectedNameFilter();
  std::unique_ptr<QProgressDialog> progress(makeProgressDialog(txt("Speichere GAEB Datei")));
  state.bidPath = chosen;
  m_host.setCaption(state.bidPath, state.tenderPath);
  // The selected filter alone decides the format; the ending of the chosen name is not consulted.
  state.bidFormat = filter == filters[2] ? GaebFormat::Gaeb90 : filter == filters[1] ? GaebFormat::Gaeb2000 : GaebFormat::DaXml;
  QString protocol;
  const bool written = writeFormat(chosen, state.bidFormat, protocol);
  if (!written) {
    progress.reset();
    failedSave(chosen, protocol);
  }
  return written;
}

}  // namespace tendrix
