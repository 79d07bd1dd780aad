// The package's key table content.xml: the parsed model, its reader and its writer.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "tender/libs/util/ref_counted.h"
#include "tender/signer/model/package/content_node.h"

class QDomDocument;
class QDomElement;

namespace tenmark {

class ContentXml {
 public:
  // One entry of the modules section.
  struct Key {
    QString name;
    bool required = false;
    bool disabled = false;
  };

  // Parses the text and fills this model, the package's module map, the cover sheet, the form
  // definition and the tender description. False, with nothing changed, for text that is not
  // well-formed, that carries a document type declaration, or that names an entry with "/",
  // "\", ".." or a drive letter.
  bool read(const QString& text);
  // text holds the current key table on entry and the new one on return: the structure and
  // signature trees rewritten from the roots, the program version and the log in `common`,
  // UTF-8 with a matching declaration. True when the new text is not empty.
  static bool write(QString& text, const RootItems& roots);
  // The key table without what write stamps into it each time (the program's version and the
  // log), for telling whether two rewrites differ in anything else; empty when it does not parse.
  static QString withoutStamps(const QString& text);
  // An entry's display name (translated in "tmrk_content"; "Nebenangebot" plus a rest shows the
  // translated word plus the rest).
  static QString nebenangebotName(const QString& name);
  // Appends the node's "file" element, with its descendants nested, to parent.
  static void entryElement(QDomDocument& document, QDomElement& parent, const ContentNode& node);

  // Bit 0 encryption, bit 1 signature.
  int32_t flags = 0;
  QString no_vat, num_precision, contract_type, print_qrcode, allow_incomplete_gaeb;
  QByteArray tenmark_version_edited, tenmark_version_min, change_nr;
  QString dont_check_vat, format_pdf_currencies, http_host, import_id;
  QByteArray language;
  QString lerf_webservice_url, lv_id;
  QByteArray no_total_discount, null_is_empty, show_csv_export;
  QString upload_endpoint;
  QByteArray version_nr;
  pelmo::RefPtr<ContentNode> structure;
  pelmo::RefPtr<ContentNode> signature;

 private:
  void readCommon(const QDomElement& common);
  void readVerfahren(const QDomElement& verfahren);
};

}  // namespace tenmark
