// The kit's extract entries on poppler-cpp: a document object keeps one poppler document, the
// current page and the tokens handed out for it.
#include "platform/pdfkit/pdf_extract.h"

#include <poppler-document.h>
#include <poppler-font.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/fault.h"
#include "platform/os/handles.h"
#include "platform/os/text.h"

namespace {

// Filled once by LoadPage and not changed afterwards. The text, position and font getters return
// pointers straight into this object, so what they return lasts only as long as the object does.
class TextObject final : public platform::HandleObject {
 public:
  std::u16string text;
  // Left, bottom, right, top, with y growing upwards; LoadPage does the flip from poppler's
  // top-down boxes.
  float position[4] = {};
  std::string fontName;
  double fontSize = 0;
};

// Holds copies of the strings read from the annotation's dictionary, so the getters never go back
// to qpdf. A key that is absent, or neither a string nor a name, is stored as an empty string.
class AnnotationObject final : public platform::HandleObject {
 public:
  std::string name;
  std::string subtype;
  std::u16string contents;
};

// The numbers and the colour space name are copied out when the page loads, while the samples stay
// in the stream and are fetched only when ExpaImageStoreA asks for them.
class ImageObject final : public platform::HandleObject {
 public:
  int width = 0;
  int height = 0;
  int bits = 0;
  // One of ColorSpaceName's results. ImageFileBytes compares it with "rgb" and "gray" to choose
  // the channel count, so a renamed value there also changes which images can be stored.
  std::string colorSpace = "-";
  std::vector<DWORD> alternates;  // image tokens of /Alternates
  QPDFObjectHandle stream;         // the image's stream, while qpdf's reading lives
};

// Belongs to the whole document, not to a page: its token is kept in DocumentObject::fonts and
// survives page turns.
class FontObject final : public platform::HandleObject {
 public:
  std::string baseName;
  std::string type;
  int fileType = kExpaFontNotEmbedded;
};

// Two independent walks over one page. Each cursor is the index of the next token to hand out, and
// it is kept here rather than with the caller, so everyone using the same content token shares the
// position.
class ContentObject final : public platform::HandleObject {
 public:
  std::vector<DWORD> texts;  // tokens of the page's fragments, in the page's order
  std::size_t next = 0;
  std::vector<DWORD> images;  // tokens of the page's images
  std::size_t nextImage = 0;
};

// Ties together what LoadPage built for one page. It holds tokens, not objects; their release goes
// through DocumentObject::tokens.
class PageObject final : public platform::HandleObject {
 public:
  DWORD content = 0;
  std::vector<DWORD> annotations;
};

// Owns the open document and is the only place that knows which tokens must be erased with it.
// State falls into two lifetimes: ForgetPage drops what hangs on the current page, ForgetDocument
// what hangs on the file. A new field has to be cleared in the one that matches its lifetime, or
// it leaks from one page or file into the next.
class DocumentObject final : public platform::HandleObject {
 public:
  // Repeating this after ExpaDocDestroyObject does no harm, because both calls leave their lists
  // empty.
  ~DocumentObject() override {
    ForgetPage();
    ForgetDocument();
  }

  // Every token of the current page goes.
  void ForgetPage() {
    for (DWORD token : tokens) platform::HandleErase(token);
    tokens.clear();
    // The page's own token was in the list just erased. Zero makes the next ExpaDocGetPage load
    // the page again; pageNumber stays, so callers that close the document must reset it
    // themselves.
    pageToken = 0;
  }

  // What belongs to the whole document goes: fonts, texts, the structure reader.
  void ForgetDocument() {
    for (DWORD token : fonts) platform::HandleErase(token);
    fonts.clear();
    fontsRead = false;
    nextFont = 0;
    // Without this, InfoText would find the previous file's title under the same key and return it
    // for the new one.
    infoTexts.clear();
    // Must come before bytes is cleared: for a document opened from memory, qpdf reads from that
    // buffer without copying it and needs it for as long as the reader lives.
    structure.reset();
    // Allows one fresh attempt by Structure for the next file, also when the attempt for this one
    // failed.
    structureTried = false;
    path.clear();
    password.clear();
    bytes.clear();
  }

  std::unique_ptr<poppler::document> document;
  // The same file read by qpdf for its page images, opened on first use.
  std::unique_ptr<QPDF> structure;
  // Tells "not tried yet" from "tried and failed", which a null structure alone cannot.
  bool structureTried = false;
  // After a successful open one of path and bytes is filled, and Structure picks its source by
  // whether bytes is empty.
  std::string path;      // the file opened, or
  std::string bytes;     // the bytes opened
  std::string password;
  // Kept apart from tokens so that ForgetPage leaves the font tokens valid when the document turns
  // to another page.
  std::vector<DWORD> fonts;
  bool fontsRead = false;
  std::size_t nextFont = 0;
  std::vector<std::pair<std::string, std::string>> infoTexts;  // key, UTF-8 value
  // Counted from 1; 0 means no page has been chosen, and ExpaDocGetPage then returns 0.
  int pageNumber = 0;
  // 0 until LoadPage has finished for the current page.
  DWORD pageToken = 0;
  // Everything handed out for the current page: the page, its content, fragments, images, their
  // alternates and annotations. A token inserted for a page but not added here would outlive the
  // page.
  std::vector<DWORD> tokens;
};

std::shared_ptr<DocumentObject> Find(DWORD document) { return platform::HandleGet<DocumentObject>(document); }

// Takes ownership of the raw pointer poppler returned. Whatever the object held is dropped even
// when the new file fails to open, so a failed open leaves the object empty, not on its old
// document. A document still locked after loading, as with a wrong password, counts as a failure.
BOOL Take(DocumentObject& kit, poppler::document* opened) {
  // Pages go before the document state, so the image objects let go of their streams before the
  // qpdf reader those streams come from is released.
  kit.ForgetPage();
  kit.ForgetDocument();
  kit.pageNumber = 0;
  kit.document.reset(opened);
  if (!kit.document || kit.document->is_locked()) {
    kit.document.reset();
    return FALSE;
  }
  return TRUE;
}

// qpdf's reading of the document, for the images; null when it cannot read the file.
QPDF* Structure(DocumentObject& kit) {
  if (kit.structureTried) return kit.structure.get();
  // Set before the attempt, so a file qpdf cannot read costs one try and not one for each page.
  // Such a document still gives its text, only without images and annotations.
  kit.structureTried = true;
  try {
    auto qpdf = std::make_unique<QPDF>();
    // Keeps qpdf's warnings about damaged files off the standard error stream.
    qpdf->setSuppressWarnings(true);
    if (!kit.bytes.empty()) {
      qpdf->processMemoryFile("document", kit.bytes.data(), kit.bytes.size(), kit.password.c_str());
    } else {
      // This opens the path a second time, at the first page load and not at ExpaDocOpenA, so the
      // file must still be there by then.
      qpdf->processFile(kit.path.c_str(), kit.password.c_str());
    }
    // Stored only after the file was read without an exception, so a non-null structure is one
    // that finished opening.
    kit.structure = std::move(qpdf);
  } catch (const std::exception&) {
    platform::NoteCaught("ExpaImages");
  }
  return kit.structure.get();
}

// The colour space as pdfimages -list names it.
std::string ColorSpaceName(QPDFObjectHandle image) {
  QPDFObjectHandle dict = image.getDict();
  // A stencil mask has no colour space of its own, so this is settled before /ColorSpace is looked
  // at.
  if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) return "-";
  QPDFObjectHandle space = dict.getKey("/ColorSpace");
  // Parameterised spaces are arrays led by their family name: [/Indexed /DeviceRGB 255 ...] gives
  // "index", not the base space "rgb". A plain name such as /DeviceGray passes through unchanged.
  if (space.isArray() && space.getArrayNItems() > 0) space = space.getArrayItem(0);
  if (!space.isName()) return "-";
  const std::string name = space.getName();
  if (name == "/DeviceRGB" || name == "/CalRGB") return "rgb";
  if (name == "/DeviceGray" || name == "/CalGray") return "gray";
  if (name == "/DeviceCMYK") return "cmyk";
  if (name == "/Indexed") return "index";
  if (name == "/ICCBased") return "icc";
  if (name == "/Lab") return "lab";
  if (name == "/Separation") return "sep";
  if (name == "/DeviceN") return "devn";
  return "-";
}

// A missing key reads as qpdf's null object, which is no integer, so it gives 0. ImageFileBytes
// relies on this to refuse samples of unknown size.
int IntOf(QPDFObjectHandle dict, const char* key) {
  QPDFObjectHandle value = dict.getKey(key);
  return value.isInteger() ? value.getIntValueAsInt() : 0;
}

// Makes the image object, registers its token with the page and returns it. Alternates are
// inserted through the same function, but with withAlternates false, so the recursion is one level
// deep and an alternate that refers back to its image cannot loop.
DWORD InsertImage(DocumentObject& kit, QPDFObjectHandle image, bool withAlternates) {
  auto object = std::make_shared<ImageObject>();
  QPDFObjectHandle dict = image.getDict();
  object->width = IntOf(dict, "/Width");
  object->height = IntOf(dict, "/Height");
  object->bits = IntOf(dict, "/BitsPerComponent");
  object->colorSpace = ColorSpaceName(image);
  object->stream = image;
  QPDFObjectHandle alternates = dict.getKey("/Alternates");
  if (withAlternates && alternates.isArray()) {
    for (int i = 0; i < alternates.getArrayNItems(); ++i) {
      QPDFObjectHandle alternate = alternates.getArrayItem(i);
      // An entry is normally a dictionary with the picture under /Image; a stream placed directly
      // in the array is accepted too. qpdf's isDictionary is false for streams, so the two cases
      // do not overlap.
      QPDFObjectHandle alternateImage = alternate.isDictionary() ? alternate.getKey("/Image") : alternate;
      // Entries without a stream are skipped, so indexes count what was kept: of three entries
      // with a broken second one, ExpaImageGetAlternateCount gives 2 and index 1 is the third
      // entry. Alternates are reached only through their image; the content's image walk does not
      // return them.
      if (alternateImage.isStream()) object->alternates.push_back(InsertImage(kit, alternateImage, false));
    }
  }
  const DWORD token = platform::HandleInsert(object);
  kit.tokens.push_back(token);
  return token;
}

// The images of the current page, through qpdf's page images.
void AddImages(DocumentObject& kit, ContentObject& content) {
  QPDF* qpdf = Structure(kit);
  if (!qpdf) return;
  try {
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*qpdf).getAllPages();
    // poppler checked the page number against its own count. qpdf builds its page list separately,
    // so the index is checked again here.
    if (kit.pageNumber < 1 || static_cast<std::size_t>(kit.pageNumber) > pages.size()) return;
    // getImages returns a map sorted by resource name, so the order is alphabetical: /Im10 comes
    // before /Im2. Images nested inside form XObjects are not in it.
    for (auto& [name, image] : pages[static_cast<std::size_t>(kit.pageNumber - 1)].getImages()) {
      content.images.push_back(InsertImage(kit, image, true));
    }
  } catch (const std::exception&) {
    platform::NoteCaught("ExpaImages");
  }
}

std::string PdfText(QPDFObjectHandle dict, const char* key) {
  QPDFObjectHandle value = dict.getKey(key);
  if (value.isString()) return value.getUTF8Value();
  // qpdf's names include the leading slash: /Highlight becomes "Highlight".
  if (value.isName()) return value.getName().substr(1);
  return std::string();
}

// The annotations of the current page, through qpdf.
void AddAnnotations(DocumentObject& kit, PageObject& page) {
  QPDF* qpdf = Structure(kit);
  if (!qpdf) return;
  // An exception part way keeps the annotations already added, and the page still loads with its
  // text.
  try {
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*qpdf).getAllPages();
    if (kit.pageNumber < 1 || static_cast<std::size_t>(kit.pageNumber) > pages.size()) return;
    for (QPDFAnnotationObjectHelper& helper : pages[static_cast<std::size_t>(kit.pageNumber - 1)].getAnnotations()) {
      QPDFObjectHandle dict = helper.getObjectHandle();
      auto annotation = std::make_shared<AnnotationObject>();
      annotation->name = PdfText(dict, "/NM");
      annotation->subtype = PdfText(dict, "/Subtype");
      annotation->contents = platform::Utf8ToUtf16(PdfText(dict, "/Contents"));
      const DWORD token = platform::HandleInsert(annotation);
      kit.tokens.push_back(token);
      page.annotations.push_back(token);
    }
  } catch (const std::exception&) {
    platform::NoteCaught("ExpaAnnotations");
  }
}

// The page's fragments with their boxes turned into user space.
bool LoadPage(DocumentObject& kit) {
  // poppler counts pages from 0, the kit from 1: page 3 is index 2.
  std::unique_ptr<poppler::page> page(kit.document->create_page(kit.pageNumber - 1));
  if (!page) return false;
  const double height = page->page_rect(poppler::media_box).height();
  auto content = std::make_shared<ContentObject>();
  // The include_font option is needed for the name and size read below; without it the boxes carry
  // no font data. Both are taken from the box's first glyph, so a box that mixes fonts reports the
  // first one.
  for (const poppler::text_box& box : page->text_list(poppler::page::text_list_include_font)) {
    auto text = std::make_shared<TextObject>();
    text->fontName = box.get_font_name();
    text->fontSize = box.get_font_size();
    const poppler::byte_array utf8 = box.text().to_utf8();
    // The byte array has no terminating zero, so its length has to be passed along.
    text->text = platform::Utf8ToUtf16(std::string_view(utf8.data(), utf8.size()));
    const poppler::rectf r = box.bbox();
    text->position[0] = static_cast<float>(r.left());
    // poppler measures y downwards from the top, so the box's bottom edge becomes the lower value:
    // on a page 792 high, a box with top 72 and bottom 84 gets 708 here and 720 as its top.
    text->position[1] = static_cast<float>(height - r.bottom());
    text->position[2] = static_cast<float>(r.right());
    text->position[3] = static_cast<float>(height - r.top());
    const DWORD token = platform::HandleInsert(text);
    kit.tokens.push_back(token);
    content->texts.push_back(token);
  }
  AddImages(kit, *content);
  auto pageObject = std::make_shared<PageObject>();
  AddAnnotations(kit, *pageObject);
  // The content is registered only once its fragments and images are in place.
  pageObject->content = platform::HandleInsert(content);
  kit.tokens.push_back(pageObject->content);
  // Set near the very end, so a load that fails earlier leaves it 0 and ExpaDocGetPage does not
  // hand out a half-built page. Tokens made up to that point are already in kit.tokens and go with
  // the next ForgetPage.
  kit.pageToken = platform::HandleInsert(pageObject);
  kit.tokens.push_back(kit.pageToken);
  return true;
}

// A document information text, kept in the document until it closes.
const char* InfoText(DWORD document, const char* key) {
  const auto kit = Find(document);
  // An empty string, not null, so the result can be used as text without a check.
  if (!kit || !kit->document) return "";
  try {
    for (const auto& [name, value] : kit->infoTexts) {
      if (name == key) return value.c_str();
    }
    const poppler::byte_array utf8 = kit->document->info_key(key).to_utf8();
    kit->infoTexts.emplace_back(key, std::string(utf8.data(), utf8.size()));
    return kit->infoTexts.back().second.c_str();
  } catch (...) {
    return platform::Caught("ExpaDocInfo", "");
  }
}

BOOL InfoDate(DWORD document, const char* key, ExpaDate* date) {
  const auto kit = Find(document);
  if (!kit || !kit->document || !date) return FALSE;
  try {
    *date = ExpaDate{1900, 1, 1, 0, 0, 0, 0};
    const time_t when = kit->document->info_date_t(key);
    // poppler's mark for a date that is absent or unreadable. The call still succeeds and leaves
    // the 1900 default, so callers must look at the year and not only at the return value.
    if (when == static_cast<time_t>(-1)) return TRUE;
    std::tm utc{};
    // The struct tm fields need shifting: years count from 1900 and months from 0, so tm_year 124
    // with tm_mon 0 becomes 2024 and 1.
    if (!gmtime_r(&when, &utc)) return TRUE;
    *date = ExpaDate{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 0};
    return TRUE;
  } catch (...) {
    return platform::Caught("ExpaDocDate", FALSE);
  }
}

// pdffonts' names of the font types.
const char* FontTypeName(poppler::font_info::type_enum type) {
  switch (type) {
    case poppler::font_info::type1: return "Type 1";
    case poppler::font_info::type1c: return "Type 1C";
    case poppler::font_info::type1c_ot: return "Type 1C (OT)";
    case poppler::font_info::type3: return "Type 3";
    case poppler::font_info::truetype: return "TrueType";
    case poppler::font_info::truetype_ot: return "TrueType (OT)";
    case poppler::font_info::cid_type0: return "CID Type 0";
    case poppler::font_info::cid_type0c: return "CID Type 0C";
    case poppler::font_info::cid_type0c_ot: return "CID Type 0C (OT)";
    case poppler::font_info::cid_truetype: return "CID TrueType";
    case poppler::font_info::cid_truetype_ot: return "CID TrueType (OT)";
    default: return "unknown";
  }
}

// The kind of program an embedded font of this type carries.
int FontFileKind(poppler::font_info::type_enum type) {
  switch (type) {
    case poppler::font_info::type1:
    case poppler::font_info::type3: return kExpaFontFile;
    case poppler::font_info::truetype:
    case poppler::font_info::cid_truetype: return kExpaFontFile2;
    // The compact (CFF) types and the OpenType-wrapped ones, including the OpenType forms of
    // TrueType, end up here.
    default: return kExpaFontFile3;
  }
}

// Collects the fonts of the whole document in one go, on the first ExpaDocGetFirstFontResource;
// later calls reuse the tokens until ForgetDocument clears the flag.
void ReadFonts(DocumentObject& kit) {
  if (kit.fontsRead) return;
  kit.fontsRead = true;
  for (const poppler::font_info& info : kit.document->fonts()) {
    auto font = std::make_shared<FontObject>();
    font->baseName = info.name();
    font->type = FontTypeName(info.type());
    font->fileType = !info.is_embedded() ? kExpaFontNotEmbedded : FontFileKind(info.type());
    kit.fonts.push_back(platform::HandleInsert(font));
  }
}

}  // namespace

// The handler is one setting for the whole process, so this also silences poppler for other code
// in it that had set its own.
extern "C" BOOL ExpaInitialize() {
  // poppler's own diagnostics stay off the caller's streams.
  poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
  return TRUE;
}

// Does not release document objects; each needs its own ExpaDocDestroyObject.
extern "C" BOOL ExpaUnInitialize() { return TRUE; }

extern "C" DWORD ExpaDocCreateObject() {
  try {
    return platform::HandleInsert(std::make_shared<DocumentObject>());
  } catch (...) {
    return platform::Caught(__func__, DWORD{0});
  }
}

// The contents are released explicitly first, so they go at once even if another holder still
// keeps the object alive.
extern "C" void ExpaDocDestroyObject(DWORD document) {
  if (const auto kit = Find(document)) {
    kit->ForgetPage();
    kit->ForgetDocument();
    kit->document.reset();
  }
  platform::HandleErase(document);
}

extern "C" BOOL ExpaDocOpenA(DWORD document, const char* path, const char* password) {
  const auto kit = Find(document);
  if (!kit || !path) return FALSE;
  try {
    const std::string secret = password ? password : "";
    // The one password is offered as both owner and user password, so either kind opens the file.
    if (!Take(*kit, poppler::document::load_from_file(path, secret, secret))) return FALSE;
    // Recorded only after Take, because Take clears path and password along with the old document.
    // Structure needs both later to open the file again.
    kit->path = path;
    kit->password = secret;
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

extern "C" BOOL ExpaDocOpenMemA(DWORD document, const void* data, DWORD length, const char* password) {
  const auto kit = Find(document);
  if (!kit || !data) return FALSE;
  try {
    const std::string secret = password ? password : "";
    if (!Take(*kit, poppler::document::load_from_raw_data(static_cast<const char*>(data), static_cast<int>(length),
                                                          secret, secret))) {
      return FALSE;
    }
    // Has to follow Take for the same reason as in ExpaDocOpenA. This copy is the buffer Structure
    // later gives to qpdf.
    kit->bytes.assign(static_cast<const char*>(data), length);
    kit->password = secret;
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

// Unlike ExpaDocDestroyObject, this keeps the document token valid, so another file can be opened
// on it.
extern "C" BOOL ExpaDocClose(DWORD document) {
  const auto kit = Find(document);
  if (!kit) return FALSE;
  kit->ForgetPage();
  kit->ForgetDocument();
  kit->document.reset();
  kit->pageNumber = 0;
  return TRUE;
}

extern "C" int ExpaDocGetMajorVersion(DWORD document) {
  const auto kit = Find(document);
  int major = 0, minor = 0;
  if (kit && kit->document) kit->document->get_pdf_version(&major, &minor);
  return major;
}

extern "C" int ExpaDocGetMinorVersion(DWORD document) {
  const auto kit = Find(document);
  int major = 0, minor = 0;
  if (kit && kit->document) kit->document->get_pdf_version(&major, &minor);
  return minor;
}

extern "C" int ExpaDocGetPageCount(DWORD document) {
  const auto kit = Find(document);
  return kit && kit->document ? kit->document->pages() : 0;
}

// Only records the number; the page is read by the next ExpaDocGetPage. Turning to the page
// already current also drops its tokens. A number out of range changes nothing, and the current
// page stays valid.
extern "C" BOOL ExpaDocSetPageNo(DWORD document, int page) {
  const auto kit = Find(document);
  if (!kit || !kit->document || page < 1 || page > kit->document->pages()) return FALSE;
  kit->ForgetPage();
  kit->pageNumber = page;
  return TRUE;
}

extern "C" DWORD ExpaDocGetPage(DWORD document) {
  const auto kit = Find(document);
  if (!kit || !kit->document || kit->pageNumber < 1) return 0;
  try {
    // Repeated calls for the same page return the same token without reading again, so the
    // content's walks continue where they stood and are not rewound.
    if (!kit->pageToken && !LoadPage(*kit)) return 0;
    return kit->pageToken;
  } catch (...) {
    return platform::Caught(__func__, DWORD{0});
  }
}

extern "C" DWORD ExpaPageGetContent(DWORD page) {
  const auto object = platform::HandleGet<PageObject>(page);
  return object ? object->content : 0;
}

extern "C" DWORD ExpaContentGetNextText(DWORD content) {
  const auto object = platform::HandleGet<ContentObject>(content);
  if (!object || object->next >= object->texts.size()) return 0;
  return object->texts[object->next++];
}

// Counts UTF-16 units, not characters: one outside the basic plane counts as 2.
extern "C" int ExpaTextGetStringLength(DWORD text) {
  const auto object = platform::HandleGet<TextObject>(text);
  return object ? static_cast<int>(object->text.size()) : 0;
}

extern "C" const char16_t* ExpaTextGetUnicodeString(DWORD text) {
  const auto object = platform::HandleGet<TextObject>(text);
  return object ? object->text.c_str() : nullptr;
}

extern "C" const float* ExpaTextGetPosition(DWORD text) {
  const auto object = platform::HandleGet<TextObject>(text);
  return object ? object->position : nullptr;
}

extern "C" const char* ExpaDocGetTitleA(DWORD document) { return InfoText(document, "Title"); }
extern "C" const char* ExpaDocGetAuthorA(DWORD document) { return InfoText(document, "Author"); }
extern "C" const char* ExpaDocGetSubjectA(DWORD document) { return InfoText(document, "Subject"); }
extern "C" const char* ExpaDocGetKeywordsA(DWORD document) { return InfoText(document, "Keywords"); }

extern "C" BOOL ExpaDocGetCreationDate(DWORD document, ExpaDate* date) {
  return InfoDate(document, "CreationDate", date);
}

extern "C" BOOL ExpaDocGetModDate(DWORD document, ExpaDate* date) { return InfoDate(document, "ModDate", date); }

extern "C" DWORD ExpaDocGetFirstFontResource(DWORD document) {
  const auto kit = Find(document);
  if (!kit || !kit->document) return 0;
  try {
    ReadFonts(*kit);
    // Each call restarts the walk. With three fonts this returns the first and leaves nextFont at
    // 1, the next two calls to ExpaDocGetNextFontResource return the others, and the one after
    // that returns 0.
    kit->nextFont = 0;
    return kit->fonts.empty() ? 0 : kit->fonts[kit->nextFont++];
  } catch (...) {
    return platform::Caught(__func__, DWORD{0});
  }
}

extern "C" DWORD ExpaDocGetNextFontResource(DWORD document) {
  const auto kit = Find(document);
  // Before the first ExpaDocGetFirstFontResource nothing has been read, so this gives 0 and does
  // not start the reading itself.
  if (!kit || !kit->document || !kit->fontsRead || kit->nextFont >= kit->fonts.size()) return 0;
  return kit->fonts[kit->nextFont++];
}

extern "C" const char* ExpaFontGetBaseName(DWORD font) {
  const auto object = platform::HandleGet<FontObject>(font);
  return object ? object->baseName.c_str() : nullptr;
}

extern "C" const char* ExpaFontGetType(DWORD font) {
  const auto object = platform::HandleGet<FontObject>(font);
  return object ? object->type.c_str() : nullptr;
}

// poppler does not report a font's character set.
extern "C" const char* ExpaFontGetCharSet(DWORD) { return nullptr; }

extern "C" int ExpaFontGetFontFileType(DWORD font) {
  const auto object = platform::HandleGet<FontObject>(font);
  // An unknown token gives the same value as a font that is not embedded.
  return object ? object->fileType : kExpaFontNotEmbedded;
}

// A non-zero images rewinds the image walk and zero the text walk; the other cursor keeps its
// place.
extern "C" BOOL ExpaContentResetContent(DWORD content, int images) {
  const auto object = platform::HandleGet<ContentObject>(content);
  if (!object) return FALSE;
  if (images) {
    object->nextImage = 0;
  } else {
    object->next = 0;
  }
  return TRUE;
}

extern "C" DWORD ExpaContentGetNextImage(DWORD content) {
  const auto object = platform::HandleGet<ContentObject>(content);
  if (!object || object->nextImage >= object->images.size()) return 0;
  return object->images[object->nextImage++];
}

extern "C" int ExpaImageGetWidth(DWORD image) {
  const auto object = platform::HandleGet<ImageObject>(image);
  return object ? object->width : 0;
}

extern "C" int ExpaImageGetHeight(DWORD image) {
  const auto object = platform::HandleGet<ImageObject>(image);
  return object ? object->height : 0;
}

extern "C" int ExpaImageGetBitsPerComponent(DWORD image) {
  const auto object = platform::HandleGet<ImageObject>(image);
  return object ? object->bits : 0;
}

extern "C" const char* ExpaImageGetColorSpace(DWORD image) {
  const auto object = platform::HandleGet<ImageObject>(image);
  return object ? object->colorSpace.c_str() : nullptr;
}

extern "C" int ExpaImageGetAlternateCount(DWORD image) {
  const auto object = platform::HandleGet<ImageObject>(image);
  return object ? static_cast<int>(object->alternates.size()) : 0;
}

extern "C" DWORD ExpaImageGetAlternate(DWORD image, int index) {
  const auto object = platform::HandleGet<ImageObject>(image);
  if (!object || index < 0 || static_cast<std::size_t>(index) >= object->alternates.size()) return 0;
  return object->alternates[static_cast<std::size_t>(index)];
}

extern "C" const char* ExpaTextGetFontBaseName(DWORD text) {
  const auto object = platform::HandleGet<TextObject>(text);
  return object ? object->fontName.c_str() : nullptr;
}

extern "C" double ExpaTextGetFontSize(DWORD text) {
  const auto object = platform::HandleGet<TextObject>(text);
  return object ? object->fontSize : 0;
}

extern "C" int ExpaPageGetAnnotationCount(DWORD page) {
  const auto object = platform::HandleGet<PageObject>(page);
  return object ? static_cast<int>(object->annotations.size()) : 0;
}

extern "C" DWORD ExpaPageGetAnnotation(DWORD page, int index) {
  const auto object = platform::HandleGet<PageObject>(page);
  if (!object || index < 0 || static_cast<std::size_t>(index) >= object->annotations.size()) return 0;
  return object->annotations[static_cast<std::size_t>(index)];
}

extern "C" const char* ExpaAnnotationGetName(DWORD annotation) {
  const auto object = platform::HandleGet<AnnotationObject>(annotation);
  return object ? object->name.c_str() : nullptr;
}

extern "C" const char* ExpaAnnotationGetSubtype(DWORD annotation) {
  const auto object = platform::HandleGet<AnnotationObject>(annotation);
  return object ? object->subtype.c_str() : nullptr;
}

extern "C" const char16_t* ExpaAnnotationGetContentsW(DWORD annotation) {
  const auto object = platform::HandleGet<AnnotationObject>(annotation);
  return object ? object->contents.c_str() : nullptr;
}

namespace {

// The file's bytes: JPEG data as they stand, 8-bit grey or RGB samples behind a PNM header;
// empty when the image is of another kind.
std::string ImageFileBytes(ImageObject& image) {
  QPDFObjectHandle dict = image.stream.getDict();
  QPDFObjectHandle filter = dict.getKey("/Filter");
  // A single filter may be written as a name or as an array of one, and both count as JPEG. A
  // longer chain such as [/FlateDecode /DCTDecode] stays an array and goes on to the sample
  // branch.
  if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
  if (filter.isName() && filter.getName() == "/DCTDecode") {
    // Raw data is still encoded, which for this filter is a complete JPEG file. The branch comes
    // before the colour and depth checks, so a CMYK JPEG can be stored as well.
    std::shared_ptr<Buffer> raw = image.stream.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
  }
  const int channels = image.colorSpace == "rgb" ? 3 : image.colorSpace == "gray" ? 1 : 0;
  if (channels == 0 || image.bits != 8 || image.width < 1 || image.height < 1) return std::string();
  // The generalized level undoes filters such as Flate and LZW but not image codecs. For a stream
  // it cannot decode, qpdf throws, and ExpaImageStoreA's handler turns that into a failure.
  std::shared_ptr<Buffer> data = image.stream.getStreamData(qpdf_dl_generalized);
  // At 8 bits per sample the rows have no padding, in the PDF as in PNM, so the samples can be
  // copied as one block. A 100 by 50 RGB image needs 15000 bytes: fewer is refused, and anything
  // beyond is cut off.
  const std::size_t need = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * channels;
  if (data->getSize() < need) return std::string();
  const std::string header = (channels == 3 ? "P6\n" : "P5\n") + std::to_string(image.width) + " " +
                             std::to_string(image.height) + "\n255\n";
  return header + std::string(reinterpret_cast<const char*>(data->getBuffer()), need);
}

}  // namespace

extern "C" BOOL ExpaImageStoreA(DWORD image, const char* path, int option) {
  const auto object = platform::HandleGet<ImageObject>(image);
  if (!object || !path || !object->stream.isStream()) return FALSE;
  try {
    const std::string bytes = ImageFileBytes(*object);
    if (bytes.empty()) return FALSE;
    // Written beside the target and renamed over it: a half-written image is never left.
    const std::string part = std::string(path) + ".part";
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      // Closed before the check, since a full disk may show up only when the last buffered bytes
      // are flushed.
      out.close();
      if (!out) {
        std::remove(part.c_str());
        return FALSE;
      }
    }
    std::error_code error;
    // The part file is in the target's own directory, so the rename stays within one file system
    // and replaces an existing file in one step. The error_code form reports failure without
    // throwing, which lets the part file be removed below.
    std::filesystem::rename(part, path, error);
    if (error) {
      std::remove(part.c_str());
      return FALSE;
    }
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}
