// The kit's extract entries on poppler-cpp: a document object keeps one poppler document, the
// current page and the tokens handed out for it.
#include "platform/pdfkit/pdf_extract.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/fault.h"
#include "platform/os/handles.h"
#include "platform/os/text.h"

namespace {

class TextObject final : public platform::HandleObject {
 public:
  std::u16string text;
  float position[4] = {};
};

class ContentObject final : public platform::HandleObject {
 public:
  std::vector<DWORD> texts;  // tokens of the page's fragments, in the page's order
  std::size_t next = 0;
};

class PageObject final : public platform::HandleObject {
 public:
  DWORD content = 0;
};

class DocumentObject final : public platform::HandleObject {
 public:
  ~DocumentObject() override { ForgetPage(); }

  // Every token of the current page goes.
  void ForgetPage() {
    for (DWORD token : tokens) platform::HandleErase(token);
    tokens.clear();
    pageToken = 0;
  }

  std::unique_ptr<poppler::document> document;
  int pageNumber = 0;
  DWORD pageToken = 0;
  std::vector<DWORD> tokens;
};

std::shared_ptr<DocumentObject> Find(DWORD document) { return platform::HandleGet<DocumentObject>(document); }

BOOL Take(DocumentObject& kit, poppler::document* opened) {
  kit.ForgetPage();
  kit.pageNumber = 0;
  kit.document.reset(opened);
  if (!kit.document || kit.document->is_locked()) {
    kit.document.reset();
    return FALSE;
  }
  return TRUE;
}

// The page's fragments with their boxes turned into user space.
bool LoadPage(DocumentObject& kit) {
  std::unique_ptr<poppler::page> page(kit.document->create_page(kit.pageNumber - 1));
  if (!page) return false;
  const double height = page->page_rect(poppler::media_box).height();
  auto content = std::make_shared<ContentObject>();
  for (const poppler::text_box& box : page->text_list()) {
    auto text = std::make_shared<TextObject>();
    const poppler::byte_array utf8 = box.text().to_utf8();
    text->text = platform::Utf8ToUtf16(std::string_view(utf8.data(), utf8.size()));
    const poppler::rectf r = box.bbox();
    text->position[0] = static_cast<float>(r.left());
    text->position[1] = static_cast<float>(height - r.bottom());
    text->position[2] = static_cast<float>(r.right());
    text->position[3] = static_cast<float>(height - r.top());
    const DWORD token = platform::HandleInsert(text);
    kit.tokens.push_back(token);
    content->texts.push_back(token);
  }
  auto pageObject = std::make_shared<PageObject>();
  pageObject->content = platform::HandleInsert(content);
  kit.tokens.push_back(pageObject->content);
  kit.pageToken = platform::HandleInsert(pageObject);
  kit.tokens.push_back(kit.pageToken);
  return true;
}

}  // namespace

extern "C" BOOL ExpaInitialize() {
  // poppler's own diagnostics stay off the caller's streams.
  poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
  return TRUE;
}

extern "C" BOOL ExpaUnInitialize() { return TRUE; }

extern "C" DWORD ExpaDocCreateObject() {
  try {
    return platform::HandleInsert(std::make_shared<DocumentObject>());
  } catch (...) {
    return platform::Caught(__func__, DWORD{0});
  }
}

extern "C" void ExpaDocDestroyObject(DWORD document) {
  if (const auto kit = Find(document)) {
    kit->ForgetPage();
    kit->document.reset();
  }
  platform::HandleErase(document);
}

extern "C" BOOL ExpaDocOpenA(DWORD document, const char* path, const char* password) {
  const auto kit = Find(document);
  if (!kit || !path) return FALSE;
  try {
    const std::string secret = password ? password : "";
    return Take(*kit, poppler::document::load_from_file(path, secret, secret));
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

extern "C" BOOL ExpaDocOpenMemA(DWORD document, const void* data, DWORD length, const char* password) {
  const auto kit = Find(document);
  if (!kit || !data) return FALSE;
  try {
    const std::string secret = password ? password : "";
    return Take(*kit, poppler::document::load_from_raw_data(static_cast<const char*>(data), static_cast<int>(length),
                                                            secret, secret));
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

extern "C" BOOL ExpaDocClose(DWORD document) {
  const auto kit = Find(document);
  if (!kit) return FALSE;
  kit->ForgetPage();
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
