// CPDFDoc: one PDF document being read for a signature: its header, the trailers and
// cross-reference sections of all its revisions, objects loaded on demand, the page tree and
// the form fields, and an encrypted document opened through the PDF kit.
//
// Nothing here rewrites or writes the file. Queries answer 0, false or null for anything that
// is missing or malformed; passes answer 0 for success and -1 for failure. One thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/syntax/item_list.h"
#include "pdf/syntax/item_pool.h"
#include "pdf/syntax/named_props.h"
#include "pdf/syntax/pdf_file.h"
#include "pdf/files/temp_files.h"
#include "pdf/services/sign_template.h"
#include "pdf/services/temp_file_pool.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemString;
class CPDFvArray;
class CPDFvDictionary;
class CPDFvFactory;
class CPDFvFileInclude;
class CPDFvIndirect;
class CPDFvName;
class CPDFvNumeric;
class CPDFvObject;
class CPDFvBoolean;
class CPDFvString;
class CPDFvTrailer;
class CPDFvXref;

class CPDFDoc {
 public:
  CPDFDoc();
  CPDFDoc(const CPDFDoc&) = delete;
  CPDFDoc& operator=(const CPDFDoc&) = delete;
  // Closes the file and releases a kit object that is left; the pool deletes all values
  // unless other documents share it.
  virtual ~CPDFDoc();

  // Life cycle.
  // Returns the document to the state before loading (properties and paths stay) and releases
  // the kit object.
  void Close();
  // Deletes every value and forgets the revisions and the loaded and update objects.
  void ClearObjects();
  void CloseFile();
  // The document file, opened on first use (read-only, others may not write); null when it
  // cannot be opened (also for files of 2 GiB and more).
  CPDFvFile* GetFile();
  int GetDocumentNumber() const { return m_documentNumber; }
  int GetFieldGeneration() const { return m_fieldGeneration < 0 ? 0 : m_fieldGeneration; }
  void SetFieldGeneration(int generation) { m_fieldGeneration = generation; }
  const std::string& GetTempDir() const { return m_tempDir; }
  void SetTempDir(const char* folder) { m_tempDir = folder ? folder : ""; }

  // Reading.
  // Opens an unencrypted document: Close, then the same load as after a kit open.
  bool Load(const char* path);
  // Path and version from the open file; true for a header "%PDF-1." (any case, after an
  // optional UTF-8 byte order mark).
  bool ReadHeader(CPDFvFile& file);
  // Trailers, cross-reference sections and startxref values of every revision, found by
  // scanning the file; nothing when the trailer is already read.
  void ReadRevisions();
  double GetVersion();
  // Makes the update raise the document to version 1.4: true when the catalog got /Version.
  bool EnsureVersion14();
  // The trailer's /Encrypt is a dictionary; evaluated once.
  bool IsEncrypted();

  // Revisions as read.
  CPDFvTrailer* GetTrailer() const { return m_trailer; }
  CPDFvXref* GetXref() const { return m_xref; }
  const std::vector<CPDFvTrailer*>& GetOlderTrailers() const { return m_olderTrailers; }
  const std::vector<CPDFvXref*>& GetOlderXrefs() const { return m_olderXrefs; }
  const std::vector<PDFoffset>& GetStartxrefValues() const { return m_startxrefValues; }
  int GetStartxrefCount() const { return static_cast<int>(m_startxrefValues.size()); }
  const std::string& GetDocumentPath() const { return m_documentPath; }
  double GetHeaderVersion() const { return m_version; }

  // Objects.
  CPDFvObject* FindObject(int objectNumber, int generation) const;
  // Adds an indirect object unless one with the same numbers is loaded.
  void RegisterObject(CPDFvItem* value);
  // File offset of an uncompressed object, newest section first; 0 when unknown.
  PDFoffset GetObjectOffset(int objectNumber, int generation) const;
  // An object of an object stream; null when unknown.
  CPDFvObject* GetCompressedObject(int objectNumber, int generation);
  // The object at the cross-reference offset, else from an object stream, registered; null
  // when neither yields it or while it is being loaded already (a reference cycle).
  CPDFvObject* LoadObject(int objectNumber, int generation);
  CPDFitemPool& GetPool() { return *m_pool; }
  // The viewer's mode: one pool for every document of the process.
  void SetPool(std::shared_ptr<CPDFitemPool> pool) { m_pool = std::move(pool); }
  // The factory of values that the readers use; replaceable by a build with values of its own.
  CPDFvFactory& GetFactory() { return *m_factory; }
  void SetFactory(std::shared_ptr<CPDFvFactory> factory) { m_factory = std::move(factory); }

  // The files that stream data are written to (the signing module's pool replaces the default).
  CPDFvTempFiles& GetTempFiles() { return *m_tempFiles; }
  void SetTempFiles(std::shared_ptr<CPDFvTempFiles> files) { m_tempFiles = std::move(files); }

  // Named properties (the signature variables).
  std::string GetProperty(const char* name) const { return m_properties.Get(name); }
  void SetProperty(const char* name, const char* value) { m_properties.Set(name, value); }
  CqemNamedProps& GetProperties() { return m_properties; }

  // Factories of new values in the document's pool.
  static CPDFvName* NewName(const char* text, CPDFDoc* doc, CPDFvItem* parent);
  static CPDFvNumeric* NewInteger(int value, CPDFDoc* doc, CPDFvItem* parent);
  static CPDFvNumeric* NewReal(double value, CPDFDoc* doc, CPDFvItem* parent);
  static CPDFvArray* NewIntArray4(int a, int b, int c, int d, CPDFDoc* doc, CPDFvItem* parent);
  static CPDFvArray* NewIntArray(const int* values, int count, CPDFDoc* doc, CPDFvItem* parent);
  static CPDFvArray* NewRealArray4(double a, double b, double c, double d, CPDFDoc* doc,
                                   CPDFvItem* parent);
  static CPDFvArray* NewRealArray6(double a, double b, double c, double d, double e, double f,
                                   CPDFDoc* doc, CPDFvItem* parent);
  static CPDFvIndirect* NewReference(int objectNumber, int generation, CPDFDoc* doc);
  static CPDFvString* NewString(const char* literal, CPDFDoc* doc, CPDFvItem* parent);
  static CPDFvBoolean* NewBoolean(bool value, CPDFDoc* doc, CPDFvItem* parent);
  static CPDFvFileInclude* NewFileInclude(const char* path, CPDFDoc* doc, CPDFvItem* parent);

  // Catalog, page tree and form fields.
  CPDFvItem* Dereference(CPDFvItem* value);
  CPDFvDictionary* AsDictionary(CPDFvItem* value);
  CPDFvArray* AsArray(CPDFvItem* value);
  int GetCount(CPDFvDictionary* dictionary);
  // The trailer's /Size minus 1.
  int GetSize();
  int GetPageCount();
  // True when the page tree is no tree: a /Kids entry names the node itself or a node above it,
  // or a node's /Parent chain comes back to itself. Readers would walk such a file forever or
  // show a page count the tree does not have.
  bool PageTreeLoops();
  bool HasAcroForm();
  // The terminal fields below the field, depth first.
  void CollectFieldLeaves(CPDFvItem* field, CPDFitemList& list);
  // The page with the 1-based number among the kids, pagesBefore pages preceding them.
  CPDFvObject* FindPage(int pageNumber, CPDFvArray* kids, int pagesBefore);
  // The 1-based number of the page the field's /P names; 0 when it cannot be determined.
  int GetFieldPageNumber(CPDFvDictionary* field);
  void AddUpdateObject(CPDFvItem* value);
  int GetMaxUpdateObjectNumber() const;
  int GetUpdateObjectCount() const { return m_updateObjects.GetCount(); }
  const CPDFitemList& GetUpdateObjects() const { return m_updateObjects; }

  // Creation modes and existing signature fields.
  // Bits of SIG_CREATION_MODE.
  static constexpr int kCreateInvisible = 1;
  static constexpr int kFillInvisible = 2;
  static constexpr int kCreateVisible = 4;
  static constexpr int kFillVisible = 8;
  // True when the mode read from SIG_CREATION_MODE (a SIGNCREATION_ name or a decimal bit set;
  // read until it gives a mode) shares a bit with the mask.
  bool HasCreationMode(int mask);
  int GetCreationMode() const { return m_creationMode; }
  // Only a field of this /T is filled (empty: any).
  void SetFieldName(const char* name) { m_fieldName = name ? name : ""; }
  const std::string& GetFieldName() const { return m_fieldName; }
  // A dictionary (or an object holding one) with /FT /Sig, or else /Type /Sig.
  bool IsSignatureField(CPDFvItem* value);
  // An empty signature field of the visibility that is asked for (rectangle, /T, no signature
  // but the placeholder).
  bool IsFillableSignatureField(CPDFvDictionary* field, bool visible);
  // The page of the first fillable field (0: none), and its object (mode 8: visible).
  int FindFillableFieldPage(bool visible);
  CPDFvObject* FindFillableField(int mode);
  // "dd.mm.yyyy", four blanks and the signer's /Name of a signed field or signature; empty
  // without a usable /M or /Name.
  std::string GetSignatureInfoText(CPDFvDictionary* dictionary);
  // The object number of the update's first /Type /Font object of that /Name; 0 when none.
  int FindFontObject(const char* name);
  // Creates and loads the placement template once (SIG_TEMPLATE_FILE, else qemSignature.cfg
  // beside the library's file), then PAGE, LEFT, TOP, WIDTH and HEIGHT override it.
  void GetSignTemplate();
  CqemSignTemplate* SignTemplate() const { return m_signTemplate.get(); }
  // The folder of the file this library is linked into, with its trailing '/'.
  static std::string LibraryFolder();

  // Objects of the signature update.
  static constexpr int kMaxNamedObjects = 30;
  // The object number of a named new object: the old /Size for the first name, then one more
  // per name; "annot_obj" is the filled field's own number once one is set; 0 for an empty
  // name or beyond 30 names.
  int GetNamedObjectNumber(const char* name);
  void SetNamedObjectNumber(const char* name, int number);
  // Page pageNo (from 1) of the page tree; null outside 1 to the page count.
  CPDFvObject* GetPageObject(int pageNo);
  // Page pageNo when it exists, else page 1; null when the document has no page.
  CPDFvObject* GetExistingPageOrFirst(int pageNo);
  // The widget "annot_obj" in the page's /Annots (a new array object when it has none); a
  // negative page is the template's.
  bool AddWidgetToPage(int pageNo);
  // "annot_obj" in the AcroForm's /Fields (a new array object when it has none), /SigFlags 3
  // when it has none.
  bool AddFieldToAcroForm();
  // "Unterschrift", else "Unterschrift 1", 2, ...: the first that no signed field carries.
  std::string NewSignatureFieldName();
  std::vector<std::string> GetSignedFieldNames();
  // The names of the form's fields, signed or not: each top-level field and every leaf.
  std::vector<std::string> GetFieldNames();
  // The entries of /AcroForm /Fields (not their kids) that hold a signature value.
  int CollectSignedFields(CPDFitemList& list);
  bool HasSignatureValue(CPDFvDictionary* dictionary);

  // Fonts and the encoding of a new form's resources (named objects of the update).
  CPDFvObject* CreateEncodingObject();
  // /Helv: a TrueType subset of DejaVu Sans Bold with its descriptor and program.
  CPDFvObject* CreateSignatureFont();
  CPDFvObject* CreateZapfDingbatsFont();
  // Binds "new_encoding_obj" to the document's own /PDFDocEncoding object, when it has one.
  void FindExistingEncoding();
  // A font named /Helv of the document or the update, else the signature font made now.
  int GetHelvFontObject();
  // The font of the text layer (/TT0), computed once.
  int GetAppearanceFontObject();

  // The appearance of an invisible widget: "new_ap_obj" drawing /FRM, which draws the blank
  // layer /n0.
  CPDFvObject* CreateBlankAppearanceObject(double w, double h);
  bool CreateBlankAppearance(double w, double h);
  // A new invisible widget "annot_obj" on page 1, and a new AcroForm for a document without.
  bool CreateInvisibleWidget();
  bool CreateAcroForm();
  int RunCreateInvisible();
  // A visible signature: a new widget at the template's place (mode 4) or the first free
  // visible field (mode 8), with the text layer /n2.
  CPDFvObject* CreateVisibleAppearanceObject(double w, double h);
  bool CreateVisibleAppearance(double w, double h);
  bool CreateTextAppearance(double w, double h);
  // The picture of the template (its Image object and the objects it names), alone or under
  // the text.
  bool CreateImageAppearance(double w, double h);
  bool CreateImageTextAppearance(double w, double h);
  // Names between two "%" become "n 0 R" of their named objects; a "%" without its closing
  // "%" stays text.
  std::string ResolveObjectRefs(const std::string& text);
  // Scales the picture into its box at the position (two letters: R, L, C; T, B, C); false
  // for an empty position or a picture without size.
  static bool PlaceImage(int& width, int& height, int& x, int& y, int scalePercent, double bw, double bh, double bx,
                         double by, const std::string& position);
  bool CreateVisibleWidget();
  int RunCreateVisible();
  int RunFillVisible();

  // Filling an existing field (mode 2: /V of the first free invisible field; the visible mode
  // needs the appearance builders and answers false).
  bool FillExistingField(int mode);
  int RunFillInvisible();

  // The two passes of a signature over one base path B: B.tmp (the bytes to be signed) and
  // B.tmp.idx are left by PrepareSignature; EmbedSignature joins B.tmp and the signature in
  // B.tmp.p7s into the output. 0 for success, -1 for failure; a failed pass leaves neither
  // output nor work files.
  int PrepareSignature(const char* basePath);
  int EmbedSignature(const char* basePath, const char* outputPath);
  // The embed for a caller that drops B.tmp after the pass: the signature goes into the hole
  // of B.tmp itself and B.tmp becomes the output (one rename, without a sync of the folder:
  // the caller's own move is the step that counts). The document is then copied once per
  // signature, in the prepare, and the signer reads those same bytes. B.tmp.idx and B.tmp.p7s
  // stay; a failure leaves B.tmp as it was and the output untouched.
  int EmbedSignatureInPlace(const char* basePath, const char* outputPath);
  // The DER bytes the prepared B.tmp reserves for its signature, as the embed reads them from
  // B.tmp.idx; -1 when the index gives no usable ranges. Both embeds refuse a B.tmp.p7s larger
  // than this with kErrorSignatureTooLarge.
  long long ReservedSignatureBytes(const char* basePath);
  // False, with that error set and a log line, for a B.tmp.p7s larger than the room.
  bool SignatureFits(const char* basePath);
  bool CreateSignatureDictionary();
  bool WriteUpdateTemplate();
  bool CompileUpdate();
  void ReadSignatureRanges(int* start1, int* length1, int* start2, int* length2);
  void SetByteRange(int a, int b, int c, int d);
  bool FixByteRangeAndCut();
  // cutFile from the document and the update compiled alone, the hole left out.
  bool WriteCutFile(int s1, int l1, int s2, int l2);
  // /Name of the signature and #VARIABLE# in the text layer, every value escaped.
  void ApplySignerTexts(const std::string& signerName);
  // The signer: the name set, else the one the user chooses through the job server
  // (Quillbox.Job1, the kernel's certificate choice), whose certificate fills the empty signer
  // variables; empty when none is known (no job server, the choice cancelled).
  std::string ChooseSigner();
  // The signer whose key container is named token, among the cards of up to 16 readers; the
  // name stays empty when no card holds it.
  void SelectSignerByToken(const std::string& token);
  void SetSignerName(const char* name) { m_signerName = name ? name : ""; }
  const std::string& GetTokenName() const { return m_tokenName; }
  // The chosen signer's certificate; null until one was chosen or found.
  const CqemCertificate* GetSignerCertificate() const { return m_signerCertificate.get(); }
  // A new placeholder file in the temporary folder holding the contents placeholder; empty
  // when it cannot be written.
  std::string WriteContentsFile();
  // Passes of the byte-range loop before a pass is given up.
  static constexpr int kMaxByteRangePasses = 5;

  // The text of the visible signature.
  // UTF-8 text in the text layer's WinAnsiEncoding (characters beyond it become "?"; bytes that
  // are no UTF-8 stay as they are).
  static std::string ToWinAnsi(const std::string& text);
  // Backslashes doubled, then "(" and ")" escaped: a value can never end the string.
  static std::string EscapePDFText(const std::string& text);
  // The content stream of the signature's text for a text box of w by h at left l, top t:
  // the big line at size F1, the template's lines at F2, 1.2 line heights apart. Where the
  // widest line, its placeholders filled with the values known now, would not fit the box, the
  // size is lowered until it does.
  void BuildTextAppearance(std::string& out, double w, double h, double l, double t);

  // Work files of a signing pass.
  void SetPlaceholderFile(const char* path) { m_placeholderFile = path ? path : ""; }
  // The pool work files are made in and registered with (shared with the signing module).
  // Stream data files go to the same pool.
  void SetTempFilePool(std::shared_ptr<CqemTempFilePool> pool) {
    m_workFilePool = std::move(pool);
    m_tempFiles = std::make_shared<CPDFvPoolTempFiles>(m_workFilePool);
  }
  CqemTempFilePool& GetTempFilePool() { return *m_workFilePool; }
  // Names the work files once (see the table in document_work_files.cpp).
  void EnsureWorkFileNames();
  const std::string& GetWorkFile() const { return m_workFile; }
  const std::string& GetCutFile() const { return m_cutFile; }
  const std::string& GetIndexFile() const { return m_indexFile; }
  const std::string& GetHexFile() const { return m_hexFile; }
  const std::string& GetContentsFile() const { return m_contentsFile; }
  const std::string& GetTemplateFile() const { return m_templateFile; }
  // The file the update template includes as the unchanged start: the kit's file of an
  // encrypted document, else the document.
  std::string GetInputPath() const { return m_openedPath.empty() ? m_documentPath : m_openedPath; }
  // SIG_FILE_SIZE when it is a number of at least 1, else 16364: the bytes the hole holds.
  int GetSigFileSize() const;
  // "<", twice GetSigFileSize() zeros, ">".
  std::string GetContentsPlaceholder() const;
  // The source's bytes as "<" lower-case hex pairs, "00" for each byte short of size, ">";
  // false (no target) when the source is missing, longer than size, or a file fails. The
  // target is written beside itself and renamed over it, never left half-written.
  static bool WriteHexFile(const std::string& source, const std::string& target, int size);
  // Appends all of the source to the target; nothing unless both exist. False when it fails.
  static bool AppendFile(const std::string& target, const std::string& source);
  static bool FileExists(const std::string& path);
  static bool IsDirectory(const std::string& path);

  // Last-error code (pdf_errors.h): -1 after construction, 0 after a successful load or quick
  // check; every other operation only ever sets a failure, so a code stays until the next load.
  std::uint32_t GetLastErrorCode() const { return m_lastError; }
  void SetLastErrorCode(std::uint32_t code) { m_lastError = code; }
  // -1 until the document was parsed, then 0.
  int GetStatus() const { return m_status; }
  // The quick check of a file: "%PDF-1." (P, D, F in either case) at its start and "%%EOF"
  // followed only by white space among its last 20 bytes. True when the code is 0.
  bool PreLoad(const char* path);
  // After a load: the primary trailer with its dictionary and table, every older trailer with
  // its dictionary; the first fault found sets its code. Changes nothing else.
  void CheckTrailers();

  // Encrypted documents through the PDF kit (CqemSecureApi).
  // True when the kit opened the file with the password and the document is loaded; a refused
  // password or a failed load leaves no kit object. The third argument is not read.
  bool OpenEncrypted(const char* path, const char* password, int extra);
  // Load, and an encrypted document opened again through the kit with the password (null or
  // empty: the empty user password), so that its strings and streams read as plain text,
  // whatever the cipher (the readers of signatures use it). When the kit is missing or refuses
  // the password, the plain load stands.
  bool LoadReadable(const char* path, const char* password = nullptr);
  // Header, revisions and version from an open file.
  bool LoadFromKitFile(CPDFvFile& file);
  DWORD GetSecurityHandle() const { return m_securityHandle; }
  // Takes over a kit object that opened this file; it is released with the document.
  void AdoptSecurityHandle(DWORD object);
  const std::string& GetOpenedPath() const { return m_openedPath; }
  // The cipher steps of an encrypted document: the bytes turned in place with the key of the
  // object (cipher text into plain text and back); false, bytes unchanged, without the kit's
  // key (no kit object, or a document the kit has no key for, such as AES).
  bool CipherBytes(int objectNumber, int generation, std::string& bytes) const;
  // A string (stream false) or stream's data read from the file decrypted with the key of its
  // object, by whatever method the document uses (RC4, AES-128, AES-256); false, bytes
  // unchanged, without a kit object or when they do not decrypt. A kit without the entry
  // falls back on CipherBytes (RC4 only).
  bool DecipherBytes(int objectNumber, int generation, bool stream, std::string& bytes) const;
  // True when the kit gives object keys for this encrypted document.
  bool CanCipher() const;
  // A string or stream of the update went out without its cipher step; the update writer then
  // refuses the update. Cleared when an update is written.
  void NoteCipherFailure() { m_cipherFailed = true; }
  bool CipherFailed() const { return m_cipherFailed; }
  void ClearCipherFailure() { m_cipherFailed = false; }

  // For the readers: nesting of composite values (false beyond the limit; Leave only after a
  // true Enter).
  bool EnterNesting() { return ++m_nesting <= qem::pdf::kMaxNesting || (--m_nesting, false); }
  void LeaveNesting() { --m_nesting; }

 private:
  void ReleaseSecurityHandle() noexcept;
  // Decodes the Base64 certificate (consumed) as the signer's: its subject is the signer's
  // name, its texts fill the empty signer variables. Nothing when it does not decode.
  void TakeSignerCertificate(CqemString& base64);
  void FillSignerVariables();
  CPDFvObject* ParseObjectAt(PDFoffset offset);
  CPDFvObject* FindPageIn(std::int64_t pageNumber, CPDFvArray* kids, std::int64_t pagesBefore, int depth,
                          std::set<const CPDFvItem*>& visited);
  void CollectFieldLeavesIn(CPDFvItem* field, CPDFitemList& list, int depth,
                            std::set<const CPDFvItem*>& visited);

  std::vector<std::string> m_namedObjectNames;
  std::vector<int> m_namedObjectNumbers;
  std::string m_signerName;
  std::string m_tokenName;
  std::shared_ptr<CqemCertificate> m_signerCertificate;
  bool m_countDocument = false;  // compile the update alone, the document only counted
  int m_appearanceFontObject = -1;
  // The text box of the last text appearance, the size it was written at and the text written:
  // built again once the signer's values are in, when they no longer fit at that size.
  struct TextLayout {
    bool known = false;
    double w = 0, h = 0, l = 0, t = 0, size = 0;
    std::string text;
  } m_textLayout;
  int m_creationMode = 0;
  std::string m_fieldName;
  std::unique_ptr<CqemSignTemplate> m_signTemplate;
  std::string m_placeholderFile;
  std::shared_ptr<CqemTempFilePool> m_workFilePool = std::make_shared<CqemTempFilePool>();
  std::string m_workFile;
  std::string m_cutFile;
  std::string m_indexFile;
  std::string m_hexFile;
  std::string m_contentsFile;
  std::string m_templateFile;
  int m_fieldObjectNumber = -1;
  int m_fieldGeneration = -1;
  CqemNamedProps m_properties;
  DWORD m_securityHandle = 0;
  bool m_cipherFailed = false;
  std::string m_tempDir;
  int m_documentNumber;
  double m_version = 0;
  std::string m_openedPath;
  std::vector<PDFoffset> m_startxrefValues;
  CPDFitemList m_updateObjects;
  unsigned m_flags = 0;
  unsigned m_knownFlags = 0;
  CPDFitemList m_loadedObjects;
  std::map<std::pair<int, int>, CPDFvObject*> m_loadedIndex;  // the same objects by numbers
  std::shared_ptr<CPDFitemPool> m_pool;
  std::shared_ptr<CPDFvFactory> m_factory;
  std::shared_ptr<CPDFvTempFiles> m_tempFiles;
  std::string m_documentPath;
  CPDFvTrailer* m_trailer = nullptr;
  CPDFvXref* m_xref = nullptr;
  std::vector<CPDFvTrailer*> m_olderTrailers;
  std::vector<CPDFvXref*> m_olderXrefs;
  std::unique_ptr<CPDFvFile> m_file;
  int m_nesting = 0;
  std::uint32_t m_lastError = 0xFFFFFFFFu;
  int m_status = -1;
  std::set<std::pair<int, int>> m_loading;  // objects being loaded: a reference cycle stops here
};
