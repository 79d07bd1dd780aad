// Numbers of the viewer that cross its edges: exit codes, commands, messages, resources.
#pragma once

#include "platform/os/types.h"
#include "platform/contract/result_codes.h"

namespace qem::viewer {

// Exit codes of a run with V or X; shown (V), or confirmed (X), is the success code QEM_S_OK.
inline constexpr DWORD kExitNotShown = 0xE100FFF2u;   // the document could not be opened or shown

// Posted to the R window after each deferred repaint of the main window.
inline constexpr UINT kReportRepaintMessage = 0x8100u;
inline constexpr UINT_PTR kRefreshTimerId = 1;
inline constexpr UINT kRefreshDelayMs = 200;

// Commands.
inline constexpr UINT kCmdFileNew = 57600;
inline constexpr UINT kCmdFileOpen = 57601;
inline constexpr UINT kCmdFileSaveAs = 57604;
inline constexpr UINT kCmdPrintSetup = 57606;
inline constexpr UINT kCmdPrint = 57607;
inline constexpr UINT kCmdPrintDirect = 57608;
inline constexpr UINT kCmdPrintPreview = 57609;
inline constexpr UINT kCmdSign = 32771;
inline constexpr UINT kCmdVerify = 32772;
inline constexpr UINT kCmdViewFitWidth = 32773;
// Page image commands of a TIFF page.
inline constexpr UINT kCmdRotateRight = 32804;
inline constexpr UINT kCmdRotateLeft = 32805;
inline constexpr UINT kCmdRotateHalf = 32806;
inline constexpr UINT kCmdBlackWhite = 32808;
inline constexpr UINT kCmdGrey = 32809;
inline constexpr UINT kCmdUnprocessed = 32812;
inline constexpr UINT kCmdViewFitPage = 32774;
inline constexpr UINT kCmdViewActualSize = 32775;
inline constexpr UINT kCmdViewZoom = 32776;
inline constexpr UINT kCmdProperties = 32777;
inline constexpr UINT kCmdFileInfo = 32778;
inline constexpr UINT kCmdGotoPage = 33100;
inline constexpr UINT kCmdPreviousPage = 33101;
inline constexpr UINT kCmdNextPage = 33102;
inline constexpr UINT kCmdFirstRecentFile = 57616;
inline constexpr UINT kCmdAbout = 57664;
inline constexpr UINT kCmdExit = 57665;
inline constexpr UINT kCmdViewToolbar = 59392;
inline constexpr UINT kCmdFirstExtension = 33001;
inline constexpr UINT kCmdLastExtension = 33016;
inline constexpr UINT kCmdConfirm = 33103;
inline constexpr UINT kCmdHelp = 33104;

// Start flags.
inline constexpr DWORD kStartFileGiven = 0x01;
inline constexpr DWORD kStartVerifyDisabled = 0x02;
inline constexpr DWORD kStartSignDisabled = 0x04;
inline constexpr DWORD kStartForbidDetached = 0x10;
inline constexpr DWORD kStartForbidPdf = 0x20;

// Signing kinds of IsSigningForbidden.
inline constexpr int kSignAny = 0;
inline constexpr int kSignDetached = 4;
inline constexpr int kSignPdf = 5;

// Texts of the resource library.
inline constexpr UINT kTextLanguageCode = 2;  // "deu", "eng"
inline constexpr UINT kTextDocumentTemplate = 128;
inline constexpr UINT kTextFontWarning = 1117;
inline constexpr UINT kTextAboutCaption = 1131;
inline constexpr UINT kTextAboutNotice = 1603;
inline constexpr UINT kTextHashWarning = 1256;
inline constexpr UINT kTextMenuFile = 2100;
inline constexpr UINT kTextMenuView = 2101;
inline constexpr UINT kTextMenuHelp = 2102;
inline constexpr UINT kTextMenuDocument = 2104;
inline constexpr UINT kTextMenuPage = 2105;
inline constexpr UINT kTextFirstBarTitle = 1013;  // main, 131, 133, extension: 1013 to 1016
inline constexpr UINT kTextExtensionPlaceholder = 1023;
inline constexpr UINT kTextThresholdLabel = 1299;  // the threshold dialog's slider
inline constexpr UINT kTextPrintRefused = 1300;    // %1 printer, %2 CUPS's reason
inline constexpr UINT kTextNoPrinter = 1630;       // no printer set up at all
inline constexpr UINT kTextPrinterUnusable = 1631;  // %1 printer
inline constexpr UINT kTextConfirmBarTitle = 1229;
inline constexpr UINT kTextReady = 57345;
inline constexpr UINT kTextNoHelp = 1260;
inline constexpr UINT kTextFileNotFound = 1322;
inline constexpr UINT kTextFileNotOpened = 1323;
inline constexpr UINT kTextFileNotRead = 1324;     // %1 the file, %2 the system's reason
inline constexpr UINT kTextTabDocument = 1330;     // the left pane's tabs
inline constexpr UINT kTextTabSignatures = 1331;
inline constexpr UINT kTextSignKindTitle = 1332;   // dialog 192: title, question, choices
inline constexpr UINT kTextSignKindQuestion = 1333;
inline constexpr UINT kTextSignKindPdf = 1334;
inline constexpr UINT kTextSignKindDetached = 1335;
inline constexpr UINT kTextSignKindRemember = 1336;
inline constexpr UINT kTextCancel = 1337;
inline constexpr UINT kTextMarkSignature = 1338;   // a visible signature: mark its place
inline constexpr UINT kTextMarkQuestion = 1339;    // then insert it there?
inline constexpr UINT kTextZoomTitle = 1343;       // dialog 130
inline constexpr UINT kTextZoomPercent = 1344;
inline constexpr UINT kTextZoomResolution = 1345;
inline constexpr UINT kTextGotoTitle = 1346;       // dialog 166
inline constexpr UINT kTextGotoPage = 1347;
inline constexpr UINT kTextTagsLabel = 1348;       // dialog 138: the tag filter and the views
inline constexpr UINT kTextTagsAll = 1349;
inline constexpr UINT kTextTagsText = 1350;
inline constexpr UINT kTextTagsUnknown = 1351;
inline constexpr UINT kTextAllDirectories = 1352;
inline constexpr UINT kTextEachTagOnce = 1353;
inline constexpr UINT kTextOemToAnsi = 1354;
inline constexpr UINT kTextAnsiToOem = 1355;
inline constexpr UINT kTextDecimal = 1356;

// Message box styles.
inline constexpr UINT kStyleTopmost = 0x40000u;

}  // namespace qem::viewer
