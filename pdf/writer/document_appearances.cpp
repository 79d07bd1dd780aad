// CPDFDoc: the form XObjects of a signature widget's appearance, the invisible widget and a new
// AcroForm with its default resources.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/base/log.h"
#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/document/indirect_object.h"
#include "pdf/document/new_item.h"
#include "pdf/document/object_factory.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/stream.h"
#include "pdf/document/string_value.h"
#include "pdf/document/trailer.h"
#include "pdf/syntax/text_string.h"

namespace {

CqemLog& AppearanceLog() {
  static CqemLog log;
  return log;
}

constexpr const char* kOuterFormData = "q 1 0 0 1 0 0 cm /FRM Do Q";
constexpr const char* kBlankLayerData = "% DSBlank";

}  // namespace

namespace qem::pdf {

// A form XObject numbered by name: the keys in the order readers of signature fields expect.
// resources receives the form's /Resources to fill.
CPDFvObject* NewFormObject(CPDFDoc& doc, const char* name, const std::string& data, double x0, double y0, double x1,
                           double y1, CPDFvDictionary*& resources) {
  auto* object = NewItem<CPDFvObject>(&doc);
  object->ObjectNumber(doc.GetNamedObjectNumber(name));
  object->Generation(0);
  auto* stream = NewItem<CPDFvStream>(&doc, object);
  CPDFvDictionary* d = stream->GetDictionary();
  d->Add("/Subtype", CPDFDoc::NewName("/Form", &doc, d));
  d->Add("/Type", CPDFDoc::NewName("/XObject", &doc, d));
  d->Add("/Length", CPDFDoc::NewInteger(static_cast<int>(data.size()), &doc, d));
  d->Add("/Matrix", CPDFDoc::NewRealArray6(1, 0, 0, 1, 0, 0, &doc, d));
  d->Add("/FormType", CPDFDoc::NewInteger(1, &doc, d));
  resources = NewItem<CPDFvDictionary>(&doc, d);
  d->Add("/Resources", resources);
  d->Add("/BBox", CPDFDoc::NewRealArray4(x0, y0, x1, y1, &doc, d));
  stream->SetDataText(data.c_str());
  object->SetValue(stream);
  return object;
}

// /ProcSet of the names, and /XObject of one name and reference when a name is given.
void FillFormResources(CPDFDoc& doc, CPDFvDictionary* resources, std::initializer_list<const char*> procSet,
                       std::initializer_list<std::pair<const char*, int>> xobjects) {
  if (xobjects.size() > 0) {
    auto* x = NewItem<CPDFvDictionary>(&doc, resources);
    for (const auto& [key, number] : xobjects) x->Add(key, CPDFDoc::NewReference(number, 0, &doc));
    resources->Add("/XObject", x);
  }
  auto* procs = NewItem<CPDFvArray>(&doc, resources);
  for (const char* proc : procSet) procs->Add(CPDFDoc::NewName(proc, &doc, procs));
  resources->Add("/ProcSet", procs);
}

}  // namespace qem::pdf

using qem::pdf::FillFormResources;
using qem::pdf::NewFormObject;

CPDFvObject* CPDFDoc::CreateBlankAppearanceObject(double w, double h) {
  try {
    CPDFvDictionary* resources = nullptr;
    CPDFvObject* outer = NewFormObject(*this, "new_ap_obj", kOuterFormData, 0, 0, w, h, resources);
    FillFormResources(*this, resources, {"/PDF"}, {{"/FRM", GetNamedObjectNumber("new_ap_form")}});
    if (!CreateBlankAppearance(w, h)) return nullptr;
    AddUpdateObject(outer);
    return outer;
  } catch (const std::exception& fault) {
    AppearanceLog().Write((std::string("CreateBlankAppearanceObject fails: ") + fault.what()).c_str());
    return nullptr;
  }
}

bool CPDFDoc::CreateBlankAppearance(double w, double h) {
  try {
    CPDFvDictionary* resources = nullptr;
    CPDFvObject* frm = NewFormObject(*this, "new_ap_form", "q 1 0 0 1 0 0 cm /n0 Do Q\r", 0, 0, w, h, resources);
    FillFormResources(*this, resources, {"/PDF"}, {{"/n0", GetNamedObjectNumber("new_ap1_form")}});
    CPDFvObject* blank = NewFormObject(*this, "new_ap1_form", kBlankLayerData, 0, 0, 100, 100, resources);
    FillFormResources(*this, resources, {"/PDF"}, {});
    AddUpdateObject(frm);
    AddUpdateObject(blank);
    return true;
  } catch (const std::exception& fault) {
    AppearanceLog().Write((std::string("CreateBlankAppearance fails: ") + fault.what()).c_str());
    return false;
  }
}

bool CPDFDoc::CreateInvisibleWidget() {
  GetSignTemplate();
  CPDFvObject* page = GetExistingPageOrFirst(1);
  if (!page) return m_lastError = qem::pdf::kErrorPageNotFound, false;
  auto* object = NewItem<CPDFvObject>(this);
  object->ObjectNumber(GetNamedObjectNumber("annot_obj"));
  object->Generation(0);
  auto* widget = NewItem<CPDFvDictionary>(this, object);
  object->SetValue(widget);
  widget->Add("/Type", NewName("/Annot", this, widget));
  widget->Add("/Subtype", NewName("/Widget", this, widget));
  widget->Add("/FT", NewName("/Sig", this, widget));
  widget->Add("/Rect", NewIntArray4(0, 0, 5, 5, this, widget));
#if QEM_CONNECTOR_BUILD
  // The connector's fields are printed and locked (132) whatever the version.
  widget->Add("/F", NewInteger(132, this, widget));
#else
  // Hidden-and-locked (132) needs PDF 1.5 readers; up to 1.4 only "print" (4).
  widget->Add("/F", NewInteger(GetVersion() <= 1.4 ? 4 : 132, this, widget));
#endif
  widget->Add("/P", NewReference(page->ObjectNumber(), page->Generation(), this));
  auto* name = NewItem<CPDFvString>(this, widget);
  name->SetBytes(qem::pdf::PdfTextStringBytes(NewSignatureFieldName()));
  widget->Add("/T", name);
  widget->Add("/V", NewReference(GetNamedObjectNumber("sig_obj"), 0, this));
  widget->Add("/MK", NewItem<CPDFvDictionary>(this, widget));
  auto* ap = NewItem<CPDFvDictionary>(this, widget);
  ap->Add("/N", NewReference(GetNamedObjectNumber("new_ap_obj"), 0, this));
  widget->Add("/AP", ap);
  if (!CreateBlankAppearanceObject(0, 0)) return false;
  AddUpdateObject(object);
  return true;
}

bool CPDFDoc::CreateAcroForm() {
  try {
    if (!m_trailer) return false;
    CPDFvItem* root = m_trailer->GetDictionary()->Get("/Root", false);
    CPDFvObject* catalogObject = root && root->ItemType() == PDF_ITEM_INDIRECT
                                     ? static_cast<CPDFvIndirect*>(root)->GetTarget()
                                     : nullptr;
    CPDFvDictionary* catalog = AsDictionary(catalogObject);
    if (!catalog) return m_lastError = qem::pdf::kErrorNoCatalog, false;
    auto* formObject = NewItem<CPDFvObject>(this);
    formObject->ObjectNumber(GetNamedObjectNumber("new_acro_form"));
    formObject->Generation(0);
    auto* form = NewItem<CPDFvDictionary>(this, formObject);
    formObject->SetValue(form);
    CPDFvIndirect* formReference = NewReference(formObject->ObjectNumber(), 0, this);
    formReference->SetTarget(formObject);
    catalog->Set("/AcroForm", formReference);
    if (GetVersion() < 1.4) catalog->Set("/Version", NewName("/1.4", this, catalog));
    AddUpdateObject(formObject);
    AddUpdateObject(catalogObject);

    auto* da = NewItem<CPDFvString>(this, form);
    da->SetBytes("/Helv 0 Tf 0 g ");
    form->Add("/DA", da);
    form->Add("/SigFlags", NewInteger(3, this, form));
    auto* fieldsObject = NewItem<CPDFvObject>(this);
    fieldsObject->ObjectNumber(GetNamedObjectNumber("new_fields_obj"));
    fieldsObject->Generation(0);
    auto* fields = NewItem<CPDFvArray>(this, fieldsObject);
    fields->Add(NewReference(GetNamedObjectNumber("annot_obj"), 0, this));
    fieldsObject->SetValue(fields);
    form->Add("/Fields", NewReference(fieldsObject->ObjectNumber(), 0, this));
    AddUpdateObject(fieldsObject);

    auto* dr = NewItem<CPDFvDictionary>(this, form);
    auto* encodings = NewItem<CPDFvDictionary>(this, dr);
    CPDFvObject* encoding = CreateEncodingObject();
    encodings->Add("/PDFDocEncoding", NewReference(encoding->ObjectNumber(), 0, this));
    dr->Add("/Encoding", encodings);
    auto* fonts = NewItem<CPDFvDictionary>(this, dr);
    const int helv = GetHelvFontObject();
    if (helv <= 0) return false;
    fonts->Add("/Helv", NewReference(helv, 0, this));
    fonts->Add("/ZaDb", NewReference(CreateZapfDingbatsFont()->ObjectNumber(), 0, this));
    dr->Add("/Font", fonts);
    form->Add("/DR", dr);
    return true;
  } catch (const std::exception& fault) {
    AppearanceLog().Write((std::string("CreateAcroForm fails: ") + fault.what()).c_str());
    return false;
  }
}

int CPDFDoc::RunCreateInvisible() {
  GetSignTemplate();
  m_signTemplate->SetVisible(false);
  if (!CreateInvisibleWidget() || !CreateSignatureDictionary()) return -1;
  if (HasAcroForm()) {
    if (!AddFieldToAcroForm()) return -1;
    if (GetVersion() < 1.4) EnsureVersion14();
  } else if (!CreateAcroForm()) {
    return -1;
  }
  return AddWidgetToPage(1) ? 0 : -1;
}

CPDFvObject* CPDFDoc::CreateVisibleAppearanceObject(double w, double h) {
  try {
    CPDFvDictionary* resources = nullptr;
    CPDFvObject* outer = NewFormObject(*this, "new_ap_obj", kOuterFormData, 0, 0, w, h, resources);
    FillFormResources(*this, resources, {"/PDF"}, {{"/FRM", GetNamedObjectNumber("new_ap_form")}});
    if (!CreateVisibleAppearance(w, h)) return nullptr;
    AddUpdateObject(outer);
    return outer;
  } catch (const std::exception& fault) {
    AppearanceLog().Write((std::string("CreateVisibleAppearanceObject fails: ") + fault.what()).c_str());
    return nullptr;
  }
}

bool CPDFDoc::CreateVisibleAppearance(double w, double h) {
  GetSignTemplate();
  const bool picture = m_signTemplate->IsPictureVisible();
  const bool text = m_signTemplate->IsTextVisible();
  if (!picture && text) return CreateTextAppearance(w, h);
  if (picture && text) return CreateImageTextAppearance(w, h);
  if (picture && m_signTemplate->IsVisible()) return CreateImageAppearance(w, h);
  return false;
}

bool CPDFDoc::CreateTextAppearance(double w, double h) {
  try {
    GetSignTemplate();
    double tw = w, th = h, tl = 0, tt = 0;
    m_signTemplate->GetTextBoxSize(w, h, tw, th);
    m_signTemplate->GetTextBoxOrigin(w, h, tl, tt);
    std::string text;
    BuildTextAppearance(text, tw, th, tl, tt);
    CPDFvDictionary* resources = nullptr;
    CPDFvObject* frm = NewFormObject(*this, "new_ap_form", "q 1 0 0 1 0 0 cm /n0 Do Q\rq 1 0 0 1 0 0 cm /n2 Do Q\r",
                                     0, 0, w, h, resources);
    FillFormResources(*this, resources, {"/PDF"},
                      {{"/n0", GetNamedObjectNumber("new_ap1_form")}, {"/n2", GetNamedObjectNumber("new_ap2_form")}});
    CPDFvObject* blank = NewFormObject(*this, "new_ap1_form", kBlankLayerData, 0, 0, 100, 100, resources);
    FillFormResources(*this, resources, {"/PDF"}, {});
    CPDFvObject* layer = NewFormObject(*this, "new_ap2_form", text, 1, 1, w - 2, h - 2, resources);
    auto* fonts = NewItem<CPDFvDictionary>(this, resources);
    fonts->Add("/TT0", NewReference(GetAppearanceFontObject(), 0, this));
    resources->Add("/Font", fonts);
    FillFormResources(*this, resources, {"/PDF", "/Text"}, {});
    AddUpdateObject(frm);
    AddUpdateObject(blank);
    AddUpdateObject(layer);
    return true;
  } catch (const std::exception& fault) {
    AppearanceLog().Write((std::string("CreateTextAppearance fails: ") + fault.what()).c_str());
    return false;
  }
}

bool CPDFDoc::CreateVisibleWidget() {
  GetSignTemplate();
  CPDFvObject* page = GetExistingPageOrFirst(m_signTemplate->GetPage());
  if (!page) return m_lastError = qem::pdf::kErrorPageNotFound, false;
  // The template's unit: 2.8 points.
  const double x = m_signTemplate->GetLeft() * 2.8, y = m_signTemplate->GetTop() * 2.8;
  const double w = m_signTemplate->GetWidth() * 2.8, h = m_signTemplate->GetHeight() * 2.8;
  auto* object = NewItem<CPDFvObject>(this);
  object->ObjectNumber(GetNamedObjectNumber("annot_obj"));
  object->Generation(0);
  auto* widget = NewItem<CPDFvDictionary>(this, object);
  object->SetValue(widget);
  widget->Add("/Type", NewName("/Annot", this, widget));
  widget->Add("/Subtype", NewName("/Widget", this, widget));
  widget->Add("/FT", NewName("/Sig", this, widget));
  widget->Add("/Rect", NewRealArray4(x, y, x + w, y + h, this, widget));
  widget->Add("/F", NewInteger(132, this, widget));
  widget->Add("/P", NewReference(page->ObjectNumber(), page->Generation(), this));
  auto* name = NewItem<CPDFvString>(this, widget);
  name->SetBytes(qem::pdf::PdfTextStringBytes(NewSignatureFieldName()));
  widget->Add("/T", name);
  widget->Add("/V", NewReference(GetNamedObjectNumber("sig_obj"), 0, this));
  widget->Add("/MK", NewItem<CPDFvDictionary>(this, widget));
  auto* ap = NewItem<CPDFvDictionary>(this, widget);
  ap->Add("/N", NewReference(GetNamedObjectNumber("new_ap_obj"), 0, this));
  widget->Add("/AP", ap);
  if (!CreateVisibleAppearanceObject(w, h)) return false;
  AddUpdateObject(object);
  return true;
}

int CPDFDoc::RunCreateVisible() {
  GetSignTemplate();
  m_signTemplate->SetVisible(true);
  if (!CreateVisibleWidget() || !CreateSignatureDictionary()) return -1;
  if (HasAcroForm()) {
    if (!AddFieldToAcroForm()) return -1;
    if (GetVersion() < 1.4) EnsureVersion14();
  } else if (!CreateAcroForm()) {
    return -1;
  }
  return AddWidgetToPage(m_signTemplate->GetPage()) ? 0 : -1;
}

int CPDFDoc::RunFillVisible() {
  GetSignTemplate();
  m_signTemplate->SetVisible(true);
  const int page = FindFillableFieldPage(true);
  if (page <= 0 || !FillExistingField(kFillVisible)) return -1;
  if (!CreateSignatureDictionary()) return -1;
  if (!HasAcroForm() || !AddFieldToAcroForm()) return -1;
  if (GetVersion() < 1.4) EnsureVersion14();
  return AddWidgetToPage(page) ? 0 : -1;
}

std::string CPDFDoc::ResolveObjectRefs(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t open = text.find('%', at);
    if (open == std::string::npos) {
      out += text.substr(at);
      break;
    }
    const std::size_t close = text.find('%', open + 1);
    if (close == std::string::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, open - at);
    out += std::to_string(GetNamedObjectNumber(text.substr(open + 1, close - open - 1).c_str())) + " 0 R";
    at = close + 1;
  }
  return out;
}

bool CPDFDoc::PlaceImage(int& width, int& height, int& x, int& y, int scalePercent, double bw, double bh, double bx,
                         double by, const std::string& position) {
  if (position.empty() || width <= 0 || height <= 0) return false;
  const double f = std::clamp(scalePercent / 100.0, 0.1, 1.0);
  const double t = std::min(static_cast<double>(static_cast<long>(f * bh)) / height,
                            static_cast<double>(static_cast<long>(f * bw)) / width);
  width = static_cast<int>(width * t);
  height = static_cast<int>(t * height);
  switch (position[0]) {
    case 'R': x = static_cast<int>(bw + bx - width); break;
    case 'C': x = static_cast<int>(bx + (bw - width) * 0.5); break;
    default: x = static_cast<int>(bx); break;
  }
  const char vertical = position.size() > 1 ? position[1] : '\0';
  if (vertical == 'C')
    y = static_cast<int>(by - height - (bh - height) * 0.5);
  else if (vertical == 'T')
    y = static_cast<int>(by - height);
  else
    y = static_cast<int>(by - bh);
  return true;
}

namespace {

// The picture's drawing operators placed in its box; empty when the picture has no size.
std::string PictureOperators(CPDFDoc& doc, const CqemSignTemplate& tpl, double w, double h, std::string& name) {
  name = tpl.GetValue("Image", "Name");
  int iw = std::atoi(tpl.GetValue("Image", "Width").c_str());
  int ih = std::atoi(tpl.GetValue("Image", "Height").c_str());
  double bw = w, bh = h, bx = 0, by = 0;
  tpl.GetPictureBoxSize(w, h, bw, bh);
  tpl.GetPictureBoxOrigin(w, h, bx, by);
  int x = 0, y = 0;
  if (name.empty() || !CPDFDoc::PlaceImage(iw, ih, x, y, tpl.GetScale(), bw, bh, bx, by, tpl.GetPicturePosition()))
    return {};
  (void)doc;
  char text[160];
  std::snprintf(text, sizeof text, "%d 0 0 %d %d %d cm\r%s Do\r", iw, ih, x, y, name.c_str());
  return text;
}

}  // namespace

// The picture object and the template's other objects, numbered by their names.
static bool AddTemplateObjects(CPDFDoc& doc, const CqemSignTemplate& tpl) {
  const std::string alias = tpl.GetValue("Image", "Alias");
  auto* image = NewItem<CPDFvObject>(&doc);
  image->ObjectNumber(doc.GetNamedObjectNumber(alias.c_str()));
  image->Generation(0);
  auto* stream = NewItem<CPDFvStream>(&doc, image);
  auto* dictionary = NewItem<CPDFvDictionary>(&doc, stream);
  if (dictionary->ParseText(doc.ResolveObjectRefs(tpl.GetObjectDictionary("Image"))) == 0) return false;
  stream->SetDictionary(dictionary);
  stream->SetDataText(tpl.GetObjectData("Image").c_str());
  image->SetValue(stream);
  doc.AddUpdateObject(image);
  for (int i = 0; i < tpl.GetObjectCount(); ++i) {
    const std::string name = tpl.GetObjectName(i);
    if (name.empty()) continue;
    const std::string text = doc.ResolveObjectRefs(tpl.GetObjectDictionary(name.c_str()));
    const std::string data = tpl.GetObjectData(name.c_str());
    CPDFvItem* value = CreatePDFobjectFromText(text, &doc, nullptr);
    if (!value) continue;
    auto* object = NewItem<CPDFvObject>(&doc);
    object->ObjectNumber(doc.GetNamedObjectNumber(name.c_str()));
    object->Generation(0);
    if (value->ItemType() == PDF_ITEM_DICTIONARY && !data.empty()) {
      auto* s = NewItem<CPDFvStream>(&doc, object);
      s->SetDictionary(value);
      s->SetDataText(data.c_str());
      value = s;
    }
    object->SetValue(value);
    doc.AddUpdateObject(object);
  }
  return true;
}

// The layers of a picture appearance; with text the picture is drawn first and the text over it.
static bool CreatePictureLayers(CPDFDoc& doc, CqemSignTemplate& tpl, double w, double h, bool withText) {
  std::string name;
  const std::string picture = PictureOperators(doc, tpl, w, h, name);
  if (picture.empty() && !withText) return false;  // a picture without size shows nothing
  std::string text;
  if (withText) {
    double tw = w, th = h, tl = 0, tt = 0;
    tpl.GetTextBoxSize(w, h, tw, th);
    tpl.GetTextBoxOrigin(w, h, tl, tt);
    doc.BuildTextAppearance(text, tw, th, tl, tt);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  }
  const std::string data = withText ? "q\rq\r" + picture + "Q\r" + text + "\rQ\r" : "q\r" + picture + "Q\r";
  CPDFvDictionary* resources = nullptr;
  CPDFvObject* frm = NewFormObject(doc, "new_ap_form", "q 1 0 0 1 0 0 cm /n0 Do Q\rq 1 0 0 1 0 0 cm /n2 Do Q\r", 0,
                                   0, w, h, resources);
  FillFormResources(doc, resources, {"/PDF"},
                    {{"/n0", doc.GetNamedObjectNumber("new_ap1_form")}, {"/n2", doc.GetNamedObjectNumber("new_ap2_form")}});
  CPDFvObject* blank = NewFormObject(doc, "new_ap1_form", kBlankLayerData, 0, 0, 100, 100, resources);
  FillFormResources(doc, resources, {"/PDF"}, {});
  CPDFvObject* layer = NewFormObject(doc, "new_ap2_form", data, 1, 1, w - 2, h - 2, resources);
  if (!picture.empty()) {
    auto* x = NewItem<CPDFvDictionary>(&doc, resources);
    x->Add(name, CPDFDoc::NewReference(doc.GetNamedObjectNumber(tpl.GetValue("Image", "Alias").c_str()), 0, &doc));
    resources->Add("/XObject", x);
  }
  if (withText) {
    auto* fonts = NewItem<CPDFvDictionary>(&doc, resources);
    fonts->Add("/TT0", CPDFDoc::NewReference(doc.GetAppearanceFontObject(), 0, &doc));
    resources->Add("/Font", fonts);
  }
  auto* procs = NewItem<CPDFvArray>(&doc, resources);
  if (procs->ParseText(tpl.GetValue("Resources", "/ProcSet")) == 0) procs->Add(CPDFDoc::NewName("/PDF", &doc, procs));
  if (withText) procs->Add(CPDFDoc::NewName("/Text", &doc, procs));
  resources->Add("/ProcSet", procs);
  CPDFvDictionary* layerDictionary = static_cast<CPDFvStream*>(layer->GetValue())->GetDictionary();
  layerDictionary->Add("/Name", CPDFDoc::NewName("/Frm", &doc, layerDictionary));
  doc.AddUpdateObject(frm);
  doc.AddUpdateObject(blank);
  doc.AddUpdateObject(layer);
  return picture.empty() || AddTemplateObjects(doc, tpl);
}

bool CPDFDoc::CreateImageAppearance(double w, double h) {
  try {
    GetSignTemplate();
    return CreatePictureLayers(*this, *m_signTemplate, w, h, false);
  } catch (const std::exception& fault) {
    AppearanceLog().Write((std::string("CreateImageAppearance fails: ") + fault.what()).c_str());
    return false;
  }
}

bool CPDFDoc::CreateImageTextAppearance(double w, double h) {
  try {
    GetSignTemplate();
    return CreatePictureLayers(*this, *m_signTemplate, w, h, true);
  } catch (const std::exception& fault) {
    AppearanceLog().Write((std::string("CreateImageTextAppearance fails: ") + fault.what()).c_str());
    return false;
  }
}
