// CPDFDoc: the encoding and the fonts that a signature update may need: /PDFDocEncoding for a
// new form's resources, the signature font /Helv (its program embedded) and /ZaDb by name.
#include <exception>

#include "core/base/log.h"
#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/fonts/signature_font.h"
#include "pdf/document/indirect_object.h"
#include "pdf/syntax/lexer.h"
#include "pdf/document/new_item.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/stream.h"
#include "pdf/document/string_value.h"

namespace {

// Runs of /Differences: a start code and the glyph names of the codes from there.
struct DifferenceRun {
  int start;
  const char* names;
};

constexpr DifferenceRun kPdfDocDifferences[] = {
    {24, "breve caron circumflex dotaccent hungarumlaut ogonek ring tilde"},
    {39, "quotesingle"},
    {96, "grave"},
    {128, "bullet dagger daggerdbl ellipsis emdash endash florin fraction guilsinglleft guilsinglright minus "
          "perthousand quotedblbase quotedblleft quotedblright quoteleft quoteright quotesinglbase trademark fi fl "
          "Lslash OE Scaron Ydieresis Zcaron dotlessi lslash oe scaron zcaron"},
    {160, "Euro"},
    {164, "currency"},
    {166, "brokenbar"},
    {168, "dieresis copyright ordfeminine"},
    {172, "logicalnot .notdef registered macron degree plusminus twosuperior threesuperior acute mu"},
    {183, "periodcentered cedilla onesuperior ordmasculine"},
    {188, "onequarter onehalf threequarters"},
    {192, "Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex Edieresis "
          "Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply "
          "Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls agrave aacute acircumflex atilde "
          "adieresis aring ae ccedilla egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis eth "
          "ntilde ograve oacute ocircumflex otilde odieresis divide oslash ugrave uacute ucircumflex udieresis "
          "yacute thorn ydieresis"},
};

constexpr const char* kSignatureFontName = "/VTSIGFNT+DejaVuSans-Bold";

CqemLog& FontLog() {
  static CqemLog log;
  return log;
}

}  // namespace

CPDFvObject* CPDFDoc::CreateEncodingObject() {
  auto* object = NewItem<CPDFvObject>(this);
  object->ObjectNumber(GetNamedObjectNumber("new_encoding_obj"));
  object->Generation(0);
  auto* encoding = NewItem<CPDFvDictionary>(this, object);
  object->SetValue(encoding);
  encoding->Add("/Type", NewName("/Encoding", this, encoding));
  auto* differences = NewItem<CPDFvArray>(this, encoding);
  for (const DifferenceRun& run : kPdfDocDifferences) {
    differences->Add(NewInteger(run.start, this, differences));
    std::string names = run.names;
    for (std::size_t at = 0; at < names.size();) {
      const std::size_t end = names.find(' ', at);
      const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
      differences->Add(NewName(("/" + name).c_str(), this, differences));
      at = end == std::string::npos ? names.size() : end + 1;
    }
  }
  encoding->Add("/Differences", differences);
  AddUpdateObject(object);
  return object;
}

CPDFvObject* CPDFDoc::CreateSignatureFont() {
  try {
    const SignatureFontProgram& program = GetSignatureFontProgram();
    auto* fileObject = NewItem<CPDFvObject>(this);
    fileObject->ObjectNumber(GetNamedObjectNumber("fontfile_font_1"));
    fileObject->Generation(0);
    auto* stream = NewItem<CPDFvStream>(this, fileObject);
    CPDFvDictionary* streamDictionary = stream->GetDictionary();
    streamDictionary->Add("/Filter", NewName("/FlateDecode", this, streamDictionary));
    streamDictionary->Add("/Length", NewInteger(static_cast<int>(program.compressedLength), this, streamDictionary));
    streamDictionary->Add("/Length1", NewInteger(static_cast<int>(program.length), this, streamDictionary));
    if (!stream->SetDataFromBytes(program.compressed, program.compressedLength)) return nullptr;
    fileObject->SetValue(stream);

    auto* descriptorObject = NewItem<CPDFvObject>(this);
    descriptorObject->ObjectNumber(GetNamedObjectNumber("descriptor_font_1"));
    descriptorObject->Generation(0);
    auto* descriptor = NewItem<CPDFvDictionary>(this, descriptorObject);
    descriptorObject->SetValue(descriptor);
    descriptor->Add("/Type", NewName("/FontDescriptor", this, descriptor));
    descriptor->Add("/Ascent", NewInteger(program.ascent, this, descriptor));
    descriptor->Add("/CapHeight", NewInteger(program.capHeight, this, descriptor));
    descriptor->Add("/Descent", NewInteger(program.descent, this, descriptor));
    descriptor->Add("/Flags", NewInteger(32, this, descriptor));
    descriptor->Add("/FontBBox", NewIntArray(program.bbox, 4, this, descriptor));
    descriptor->Add("/FontName", NewName(kSignatureFontName, this, descriptor));
    descriptor->Add("/ItalicAngle", NewInteger(program.italicAngle, this, descriptor));
    descriptor->Add("/StemV", NewInteger(176, this, descriptor));
    descriptor->Add("/XHeight", NewInteger(program.xHeight, this, descriptor));
    auto* family = NewItem<CPDFvString>(this, descriptor);
    family->SetBytes("DejaVu Sans");
    descriptor->Add("/FontFamily", family);
    descriptor->Add("/FontStretch", NewName("/Normal", this, descriptor));
    descriptor->Add("/FontWeight", NewInteger(700, this, descriptor));
    descriptor->Add("/FontFile2", NewReference(fileObject->ObjectNumber(), 0, this));

    auto* fontObject = NewItem<CPDFvObject>(this);
    fontObject->ObjectNumber(GetNamedObjectNumber("new_font_helv"));
    fontObject->Generation(0);
    auto* font = NewItem<CPDFvDictionary>(this, fontObject);
    fontObject->SetValue(font);
    font->Add("/Type", NewName("/Font", this, font));
    font->Add("/Subtype", NewName("/TrueType", this, font));
    font->Add("/Name", NewName("/Helv", this, font));
    font->Add("/FirstChar", NewInteger(32, this, font));
    font->Add("/LastChar", NewInteger(255, this, font));
    font->Add("/Encoding", NewName("/WinAnsiEncoding", this, font));
    font->Add("/BaseFont", NewName(kSignatureFontName, this, font));
    font->Add("/FontDescriptor", NewReference(descriptorObject->ObjectNumber(), 0, this));
    font->Add("/Widths", NewIntArray(program.widths, 224, this, font));
    AddUpdateObject(descriptorObject);
    AddUpdateObject(fileObject);
    AddUpdateObject(fontObject);
    return fontObject;
  } catch (const std::exception& fault) {
    FontLog().Write((std::string("CreateSignatureFont fails: ") + fault.what()).c_str());
    return nullptr;
  }
}

CPDFvObject* CPDFDoc::CreateZapfDingbatsFont() {
  auto* object = NewItem<CPDFvObject>(this);
  object->ObjectNumber(GetNamedObjectNumber("new_font_zadb"));
  object->Generation(0);
  auto* font = NewItem<CPDFvDictionary>(this, object);
  object->SetValue(font);
  font->Add("/Type", NewName("/Font", this, font));
  font->Add("/Name", NewName("/ZaDb", this, font));
  font->Add("/BaseFont", NewName("/ZapfDingbats", this, font));
  font->Add("/Subtype", NewName("/Type1", this, font));
  AddUpdateObject(object);
  return object;
}

void CPDFDoc::FindExistingEncoding() {
  if (!m_trailer) ReadRevisions();
  CPDFvFile* file = GetFile();
  if (!file) return;
  const PDFoffset at = FindInFile("/PDFDocEncoding", 1, file, true);
  if (at <= 0) return;
  PDFoffset next = at + 15;
  next += SkipWhiteSpace(next, file);
  std::int64_t number = 0;
  if (ReadDigitsAt(next, file, number) > 0 && number > 0 && number < INT32_MAX)
    SetNamedObjectNumber("new_encoding_obj", static_cast<int>(number));
}

int CPDFDoc::GetHelvFontObject() {
  // The document's own /Helv first: the form's resources name it.
  for (int i = 0; i < m_loadedObjects.GetCount(); ++i) {
    CPDFvItem* object = m_loadedObjects.GetAt(i);
    CPDFvDictionary* dictionary = AsDictionary(object);
    if (dictionary && dictionary->GetType() == "/Font" && dictionary->GetName("/Name") == "/Helv")
      return object->ObjectNumber();
  }
  const int found = FindFontObject("/Helv");
  if (found != 0) return found;
  CPDFvObject* made = CreateSignatureFont();
  return made ? made->ObjectNumber() : 0;
}

int CPDFDoc::GetAppearanceFontObject() {
  if (m_appearanceFontObject < 0) m_appearanceFontObject = GetHelvFontObject();
  if (m_appearanceFontObject <= 0) m_appearanceFontObject = GetNamedObjectNumber("ap_font_obj");
  return m_appearanceFontObject;
}
