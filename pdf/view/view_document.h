// CPDFViewDoc: the viewer's reading of a PDF on top of the document library: the header and
// end checks, a signed fragment rebuilt into a complete file, the sequential walk over every
// object of the file while the kit holds it open (asking for a password when it must), and the
// content check that tells what in the document can change, hide or reach beyond what a page
// shows.
//
// The viewer's own texts and dialogs reach the reader through Host; the reader includes
// nothing of the viewer. One thread at a time.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document/document.h"
#include "pdf/signatures/revision_changes.h"
#include "platform/os/types.h"

class CPDFvDictionary;
class CPDFvObject;

class CPDFViewDoc final : public CPDFDoc {
 public:
  // Load statuses.
  static constexpr int kLoaded = 0;
  static constexpr int kNoPdf = 1;
  static constexpr int kCannotOpen = 2;
  static constexpr int kNoPassword = 3;
  // Prompts that follow the first open before the password is given up.
  static constexpr int kPasswordPrompts = 3;

  // Bits of the content check.
  static constexpr unsigned kJavaScript = 0x1;
  static constexpr unsigned kOutsideFile = 0x2;
  static constexpr unsigned kGoToRemote = 0x4;
  static constexpr unsigned kLaunch = 0x8;
  static constexpr unsigned kUri = 0x10;
  static constexpr unsigned kSound = 0x20;
  static constexpr unsigned kMovie = 0x40;
  static constexpr unsigned kOptionalContent = 0x80;
  static constexpr unsigned kSubmitForm = 0x100;
  static constexpr unsigned kTransparency = 0x200;
  static constexpr unsigned kMaskedImage = 0x400;
  static constexpr unsigned kImageAlternates = 0x800;
  static constexpr unsigned kMarkedContent = 0x1000;
  static constexpr unsigned kUnlistedObject = 0x2000;
  static constexpr unsigned kNewerVersion = 0x4000;
  static constexpr unsigned kHide = 0x8000;
  static constexpr unsigned kNamed = 0x10000;
  static constexpr unsigned kImportData = 0x20000;
  static constexpr unsigned kRendition = 0x40000;
  static constexpr unsigned kThread = 0x80000;
  static constexpr unsigned kEmbeddedFile = 0x100000;
  static constexpr unsigned k3D = 0x200000;
  static constexpr unsigned kNotChecked = 0xFFFFFFFFu;

  // Texts of the viewer's resource library.
  static constexpr UINT kTextNotChecked = 1139;
  static constexpr UINT kTextLoading = 1151;
  static constexpr UINT kTextFragment = 1152;
  static constexpr UINT kTextParsing = 1153;
  static constexpr UINT kTextPasswordRefused = 1177;
  static constexpr UINT kTextContentWarning = 1188;
  // The two messages of a file whose trailer or cross-reference section cannot be read.
  static constexpr UINT kTextNoTrailer = 1600;
  static constexpr UINT kTextNoXref = 1601;
  // The label of a time stamp's field.
  static constexpr UINT kTextTimeStamp = 1602;
  // A file whose page tree contains itself; %1 the file.
  static constexpr UINT kTextPageTreeLoop = 1660;
  static constexpr const char* kMessageTitle = "Varentek Quillbox";

  struct Host {
    std::function<std::string(UINT)> loadText;             // resource library texts
    std::function<void(const std::string&)> showMessage;  // a top-most message box
    std::function<std::string()> askPassword;             // the password dialog; empty: cancelled
    std::function<void(const std::string&)> showStatus;   // the status line
    bool fromContainer = false;  // the file was taken out of a PKCS#7 container
    bool tempFragment = false;   // a caller handed over a ".tmp" fragment
  };

  CPDFViewDoc() = default;
  ~CPDFViewDoc() override;

  void SetHost(Host host) { m_host = std::move(host); }

  // The header check and the final "%%EOF"; nothing parsed. kLoaded or kNoPdf.
  int PreLoad(const std::string& path);
  // Reads the PDF: header, fragment, trailers, the sequential walk and the content check.
  int Load(const std::string& path);
  // Gives the file up: the working file of a fragment is deleted.
  void CloseView();
  int GetLoadStatus() const { return m_loadStatus; }
  const std::string& GetSourcePath() const { return m_sourcePath; }
  // The rebuilt file of a fragment, else the source.
  const std::string& GetWorkingPath() const { return m_workingPath.empty() ? m_sourcePath : m_workingPath; }
  const std::string& GetPassword() const { return m_password; }
  double GetViewVersion() const { return m_viewVersion; }

  // A fragment: the path ends in ".tmp" (byExtension), else the caller's flag.
  bool IsPDFFragment(bool byExtension) const;
  bool IsFragment() const;
  // Writes the complete PDF of the fragment at the source to the working path; false (nothing
  // written) without a /ByteRange of four numbers, or when the ranges leave the fragment.
  bool CreatePDFfromFragment();

  // The objects the sequential walk read, in file order.
  const std::vector<CPDFvObject*>& GetSequentialObjects() const { return m_sequentialObjects; }
  // The file offset of an object by the cross-reference sections, newest first; 0 when none
  // lists it (an object of an object stream answers its stream's offset).
  PDFoffset LookupXrefOffset(int objectNumber, int generation) const;

  unsigned GetContentFlags() const { return m_contentFlags; }
  // True when any bit of mask is set; everything is answered true before the check ran.
  bool HasFeature(unsigned mask) const { return (m_contentFlags & mask) != 0; }
  // Text 1188 and a line per finding; text 1139 alone before the check ran.
  std::string GetFeatureText() const;
  // The dictionaries that carry /JS, in pool order.
  int CollectJavaScripts(std::vector<CPDFvItem*>& list);

  // Signature fields. Readers take a field or a signature dictionary and read the signature's
  // (a field's /V, else the dictionary itself when its /Type is /Sig); empty when missing.
  std::string GetSignerName(CPDFvDictionary* field);
  std::string GetSignatureContents(CPDFvDictionary* field);
  // "DD.MM.YYYY", with "  HH:mm:ss GMT" when the time is there; empty for 10 characters or less.
  std::string GetSigningTime(CPDFvDictionary* field);
  std::string GetReason(CPDFvDictionary* field);
  std::string GetSubFilter(CPDFvDictionary* field);
  std::string GetFilter(CPDFvDictionary* field);
  // "Zeitstempel" for a document time stamp, else "DD.MM.YYYY", four blanks and the name (/Name,
  // else the common name of the signer's certificate in the value); empty without a name or a
  // date.
  std::string GetSignatureLabel(CPDFvDictionary* field);
  // A signature field whose /V signature dictionary's /Contents is no zero placeholder.
  bool IsSignedSignatureField(CPDFvDictionary* field);
  // /FT /Sig and a /Rect of four numbers that is not a box of at most 10 by 10 at the origin.
  bool IsVisibleSignatureField(CPDFvDictionary* field);
  int GetFieldPage(CPDFvDictionary* field);
  // The signed fields of the form's field tree, each once, in tree order; then the signed
  // widgets that a page lists but the form leaves out.
  int GetSignatureFields(std::vector<CPDFvDictionary*>& list);
  // A detached signature beside the document, or a signed field; evaluated once per load.
  bool HasSignatures();

  // What the verification of a field needs: the signed bytes cut out, the signature value
  // written, and what the field says.
  struct SignatureCheck {
    std::string cutPath;    // the bytes of both ranges
    std::string p7sPath;    // the signature value
    std::string fieldName;  // /T
    std::string signerName;
    std::string reason;
    std::string subFilter;
    bool timeStamp = false;
    // The ranges end at the file's end; false for bytes added after signing (an earlier revision).
    bool coversWholeFile = false;
    // What was written after the ranges (qem::pdf::CPDFLaterChanges: 0 nothing, 1 permitted
    // changes, 2 forbidden ones, the reason telling the first).
    int laterChanges = 0;
    std::string changeReason;  // in English, for the log
    qem::pdf::CPDFChangeCause changeCause = qem::pdf::CPDFChangeCause::kNone;
    std::string changeSubject;  // the key or object number the cause names
    std::int64_t ranges[4] = {};
  };
  // Errors of PrepareSignatureCheck, with the texts they show.
  static constexpr int kSigNotAField = 1;     // no signature field, no /V, no /ByteRange (1161)
  static constexpr int kSigRangeNotArray = 2;  // 1161
  static constexpr int kSigRangeCount = 3;     // not four entries (1161)
  // Not from 0, outside the file, overlapping, a hole other than exactly the /Contents string,
  // or the cut fails (1162).
  static constexpr int kSigRangeWrong = 4;
  static constexpr int kSigNoContents = 5;     // 1163
  static constexpr int kSigSubFilter = 6;      // 1253
  static constexpr int kSigValueBroken = 7;    // a /Contents byte that is no hex digit (1165)
  static UINT SignatureErrorText(int error);
  // Added to a result whose ranges stop before the file's end.
  static constexpr UINT kTextEarlierRevision = 1166;
  // The result of a signature after which the document was changed beyond its permission.
  static constexpr UINT kTextForbiddenChange = 1167;
  // The sentence of a forbidden change's cause: this base + the cause's number, %1 its subject.
  static constexpr UINT kTextChangeCauseBase = 1270;
  // Steps before the job: 0, or one of the errors above (nothing is written next to the document).
  int PrepareSignatureCheck(CPDFvDictionary* field, SignatureCheck& check);
  // The scratch names of the signed bytes and of the signature value, new for each check.
  const std::string& GetCutBase();
  std::string GetP7sPath() { return GetCutBase().empty() ? std::string() : GetCutBase() + ".p7s"; }
  // The bytes of a hexadecimal text (at least 20 characters) into the signature file.
  bool WriteSignatureFile(const std::string& hexText);

  // A new signature's appearance settings (the rectangle the user marked): PAGE, TOP, LEFT,
  // WIDTH and HEIGHT take decimal numbers, VISIBLE and INVISIBLE set the visibility whatever
  // the value; other names, and empty names or values, are ignored. The first call reads the
  // template (qemSignature.cfg beside the program; cleared when it cannot be read).
  void SetSignatureVariable(const std::string& name, const std::string& value);
  // The template those settings went into; null before the first.
  CqemSignTemplate* SignatureSettings() const { return m_signatureSettings ? SignTemplate() : nullptr; }
  // A file the signing module prepared for this document (the copy to be signed): removed by
  // DiscardPreparedSignature unless the signature was completed.
  void ListPreparedFile(const std::string& path);
  // Deletes the listed prepared files that still exist and forgets the settings of the
  // signature; true when every listed file is gone.
  bool DiscardPreparedSignature();
  // The signature went into the document: its prepared files are no longer the viewer's.
  void ForgetPreparedFiles() { m_preparedFiles.clear(); }

  // The properties inventory, read through the process-wide extraction document
  // (CPDFViewExtract) open on the same PDF; closed, every kit-based member gives 0 or empty.
  // Tables are built on first request and dropped by ResetInventory. Images and pages count
  // from 1, fonts and comments from 0.
  static constexpr UINT kTextNoCharSet = 1013;
  static constexpr UINT kTextMessagesOfPage = 1179;
  static constexpr UINT kTextAlternates = 1185;
  static constexpr UINT kTextImageCaption = 1186;
  static constexpr UINT kTextCommentCaption = 1193;
  static constexpr UINT kTextAlternateCaption = 1195;
  static constexpr UINT kTextInfoVersion = 1201;
  static constexpr UINT kTextInfoTitle = 1202;
  static constexpr UINT kTextInfoAuthor = 1203;
  static constexpr UINT kTextInfoSubject = 1204;
  static constexpr UINT kTextInfoKeywords = 1205;
  static constexpr UINT kTextInfoModified = 1206;
  static constexpr UINT kTextInfoCreated = 1207;
  static constexpr UINT kTextFontType = 1210;
  static constexpr UINT kTextFontBaseName = 1211;
  static constexpr UINT kTextFontCharSet = 1212;
  static constexpr UINT kTextFontEmbedding = 1213;
  static constexpr UINT kTextFontEmbeddedOdd = 1214;
  static constexpr UINT kTextFontNotEmbedded = 1215;
  static constexpr UINT kTextFontEmbeddedOther = 1216;
  static constexpr UINT kTextFontSubstitute = 1217;
  static constexpr UINT kTextOneAlternate = 1223;
  static constexpr UINT kTextCharSet = 1230;
  static constexpr UINT kTextUnknownStatus = 2000;
  static constexpr UINT kTextInfoEmpty = 2047;
  static constexpr UINT kTextInfoNoDate = 1397;
  static constexpr UINT kTextAnnotationCaption = 2048;

  int GetImageCount();
  // width and height of image n; 0, 0 out of range.
  void GetImageSize(int n, int& width, int& height);
  int GetImageAlternateCount(int n);
  int GetImagePage(int n);
  int GetImageIndexOnPage(int n);
  std::string GetImageCaption(int n);
  void GetAlternateSize(int n, int k, int& width, int& height);
  std::string GetAlternateCaption(int n, int k);
  // Stores image n (or its alternate k) as a file through the kit; true when it stored.
  bool SaveImage(int n, const std::string& path);
  bool SaveAlternateImage(int n, int k, const std::string& path);

  // One line per text run of the page: 1, left, bottom, width, "font", size, characters, "text";
  // lines joined by "\r\n".
  std::string GetPageTextRuns(int page);
  // The runs' texts joined by "\r\n".
  std::string GetPageText(int page);
  // Page 0: the total over all pages (fills the per-page table); else the page's number.
  int GetAnnotationCount(int page);
  // Text 2048 ("%1" = k, "%2" = page), with "  (name or subtype)" when annotation k (from 1) exists.
  std::string GetAnnotationCaption(int page, int k);
  std::string GetAnnotationContents(int page, int k);

  int GetFontCount();
  std::string GetFontName(int i);
  std::string GetFontDescription(int i);
  int GetFontDescriptionLineCount(int i);
  // Append the label (up to and with the colon) or the value of each line of description i.
  void GetFontDescriptionLabels(int i, std::vector<std::string>& list);
  void GetFontDescriptionValues(int i, std::vector<std::string>& list);
  std::string GetFontSubstitute(const std::string& name) const;

  std::string GetDocumentInfoText();

  // The comments read from the file, by offset.
  int GetCommentCount();
  std::string GetComment(int i);
  std::string GetCommentCaption(int i);
  bool HasUnusualComments();

  // Messages of the object model and the kit's viewer, by page.
  void SetMessagePage(int page) { m_messagePage = page; }
  // A code other than 0 adds (current page, code, text) unless an equal entry exists; code 0
  // registers the font substitutions "name|substitute" of text.
  void AddMessage(DWORD code, const std::string& text);
  std::string GetMessagesText();
  std::string GetStatusText(DWORD code) const;

  // Drops every table of the inventory (the counts start again as not counted).
  void ResetInventory();

 private:
  struct InventoryImage {
    int page = 0;
    int indexOnPage = 0;
    int width = -1;
    int height = -1;
    int alternates = -1;
  };
  struct PageMessage {
    int page;
    DWORD code;
    std::string text;
  };
  // The kit's image token of image n (or its alternate k, 1-based), with the page selected.
  DWORD FindImage(int n, int k = 0);
  void ReadFonts();
  // The page's content (0 when the page cannot be selected) and its annotation k (from 1).
  DWORD PageContent(int page);
  DWORD PageAnnotation(int page, int k);
  // Each run of the page: text (UTF-8), left, bottom, font and size.
  template <typename Visit>
  void ForEachRun(int page, Visit visit);
  void ReadComments();
  std::string InfoLine(UINT label, const std::string& value) const;

  int m_imageCount = -1;
  std::vector<int> m_pageImageCounts;
  std::vector<InventoryImage> m_images;
  int m_annotationCount = -1;
  std::vector<int> m_pageAnnotationCounts;
  int m_fontCount = -1;
  std::vector<std::string> m_fontNames;
  std::vector<std::string> m_fontDescriptions;
  int m_commentCount = -1;
  std::vector<std::pair<PDFoffset, std::string>> m_comments;
  std::vector<std::pair<std::string, std::string>> m_fontSubstitutes;
  std::vector<PageMessage> m_messages;
  int m_messagePage = 1;

  bool HeaderIsPdf(CPDFvFile& file, bool readVersion);
  void ParsePDF();
  void ParseSequential();
  void WalkFile(CPDFvFile& file);
  // Every object stream among the objects read gives its members to the pool.
  void LoadObjectStreams();
  void CheckContent();
  bool AllObjectsListed() const;
  // The dictionary the readers read.
  CPDFvDictionary* SignatureOf(CPDFvDictionary* field);
  std::string StringOf(CPDFvDictionary* field, const char* key);
  std::string NameOf(CPDFvDictionary* field, const char* key);
  void RetireCutBase();
  void RemoveScratchFiles();
  std::string Text(UINT id) const { return m_host.loadText ? m_host.loadText(id) : std::string(); }
  // Text id, else its German built in (a host without the resource library's text).
  std::string TextOr(UINT id, const char* builtIn) const {
    std::string text = Text(id);
    return text.empty() ? builtIn : text;
  }
  void Status(UINT id) const {
    if (m_host.showStatus) m_host.showStatus(Text(id));
  }
  void Message(const std::string& text) const {
    if (m_host.showMessage) m_host.showMessage(text);
  }

  Host m_host;
  std::string m_sourcePath;
  std::string m_workingPath;
  std::string m_password;
  double m_viewVersion = 0;
  int m_loadStatus = kLoaded;
  unsigned m_contentFlags = kNotChecked;
  std::vector<CPDFvObject*> m_sequentialObjects;
  std::string m_cutBase;
  std::vector<std::string> m_heldScratch;  // earlier checks' files still open elsewhere
  int m_hasSignatures = -1;  // -1 until asked
  bool m_signatureSettings = false;
  std::vector<std::string> m_preparedFiles;
};
