/*
 * Shows one node of the bill as a heading with its long text and, where the tender permits it, an
 * editor for the bidder's comment. The pane passes a node on to both widgets, which keep plain
 * pointers into the document, so the nodes must outlive their display. The long text is read-only:
 * a key or click inside a bidder complement goes to the controller's complement editor, after
 * which the text is built again from the document. The comment editor works the other way and
 * writes each change straight into the node.
 */
#include "tender/bidding/frame/text_pane.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTextBlock>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/catalogue_reference.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/labels.h"
#include "tender/bidding/text/gaeb_html.h"
#include "tender/bidding/text/gaeb_text_document.h"

namespace tendrix {
namespace {

// Looks texts up under the pane's class name, as tr() would inside the class.
QString txt(const char* text) { return QCoreApplication::translate("TX_TextEditPane", text); }

const QString kTenBlanks = QStringLiteral("          ");

// Null when the node has no description; the callers pass that on.
GaebElement* descriptionIn(GaebElement* node) { return childOf(node, "Description"); }

// Escaped, so "<b>x</b>" typed is stored and shown as typed.
QString spanMarkup(const QString& text) { return QStringLiteral("<span>") + text.toHtmlEscaped() + QStringLiteral("</span>"); }

}  // namespace

// ---- the long text

TX_LangtextEdit::TX_LangtextEdit(TenDrix& controller, QWidget* parent) : QTextEdit(parent), m_controller(controller) {
  setObjectName(QStringLiteral("langtextEdit"));
  // Set before any text is shown, because TX_GaebHtml is given document() when it prepares the
  // HTML.
  setDocument(new TX_GaebTextDocument(this));
  setReadOnly(true);
  setAcceptRichText(true);
  // Read-only, yet the text cursor shows where a key lands (in a complement, say).
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
  // Qt delivers the mouse events of a text edit to its viewport but the keys to the widget itself,
  // so the filter is needed on both.
  viewport()->installEventFilter(this);
  installEventFilter(this);
}

void TX_LangtextEdit::showDescription(const GaebElement* description) {
  TX_GaebHtml html(document());
  setHtml(html.descriptionToHtml(description));
}

// The result tells whether the kind of node has a long text, not whether there is any text.
// m_description is what eventFilter() later searches for complements; it is null where none can be
// edited.
bool TX_LangtextEdit::setGaebObject(GaebElement* node) {
  if (!node) {
    clear();
    m_description = nullptr;
    return false;
  }
  if (node->Is("Remark") || node->Is("Item") || node->Is("MarkupItem") || node->Is("SubDescr")) {
    m_description = descriptionIn(node);
    showDescription(m_description);
    return true;
  }
  // Counts as shown although the view is empty: the text belongs to the Description below it,
  // which is a node to select by itself.
  if (node->Is("PerfDescr")) {
    clear();
    m_description = nullptr;
    return true;
  }
  if (node->Is("Description")) {
    if (node->Parent() && node->Parent()->Is("PerfDescr")) {
      m_description = node;
      showDescription(node);
    }
    return true;
  }
  if (node->Is("AddText")) {
    m_description = nullptr;
    const GaebElement* text = childOf(node, "DetailAddText");
    TX_GaebHtml html(document());
    // Without a DetailAddText the view is emptied, but the node still counts as shown.
    setHtml(text ? html.gaebHtmlClean(text, QStringLiteral("font-size:10pt;color:#000000;"), {}) : QString());
    return true;
  }
  clear();
  m_description = nullptr;
  return false;
}

bool TX_LangtextEdit::eventFilter(QObject* watched, QEvent* event) {
  const bool key = event->type() == QEvent::KeyPress;
  if (!key && event->type() != QEvent::MouseButtonRelease) return QTextEdit::eventFilter(watched, event);
  const QTextCursor cursor = textCursor();
  // This near-black marks the body of a complement. charFormat() describes the character before
  // the cursor.
  if (cursor.charFormat().foreground().color() == QColor(2, 2, 2)) {
    // One pixel right and down from the corner of the cursor, so that the point lies within the
    // text and not on its edge.
    const QString link = anchorAt(cursorRect(cursor).topLeft() + QPoint(1, 1));
    // The link's complement, or the first one when the link names none.
    const bool linked = TX_GaebHtml::complementByLink(m_description, link) != nullptr;
    if (linked || TX_GaebHtml::firstBidderComplement(m_description)) {
      m_controller.editComplements(linked ? link : QString());
      // The editor may have changed the complement, and the view does not follow the document by
      // itself.
      if (m_description) showDescription(m_description);
    }
    // A key is used up here, even if no complement was found. A mouse release goes on to Qt, which
    // has to end its selection.
    if (key) return true;
    return QTextEdit::eventFilter(watched, event);
  }
  if (key) {
    const int code = static_cast<QKeyEvent*>(event)->key();
    if (code == Qt::Key_Left || code == Qt::Key_Up || code == Qt::Key_Right || code == Qt::Key_Down)
      return QTextEdit::eventFilter(watched, event);
    // Everything except the arrow keys is swallowed, Page Down included.
    return true;
  }
  return QTextEdit::eventFilter(watched, event);
}

// ---- the comment

TX_KommentarEdit::TX_KommentarEdit(QWidget* parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("kommentarEdit"));
  setAcceptRichText(false);
  connect(this, &QTextEdit::textChanged, this, &TX_KommentarEdit::updateGaeb);
}

// False also for an Item without a comment, but m_item is set by then, so the first character
// typed can create the BidComm.
bool TX_KommentarEdit::setItem(GaebElement* node) {
  if (!node || !node->Is("Item")) return false;
  m_item = node;
  GaebElement* comment = childOf(node, "BidComm");
  // Filling the editor emits textChanged. Without this flag, merely showing a comment with other
  // markup would rewrite it as one escaped span.
  m_setting = true;
  if (!comment) {
    clear();
    m_setting = false;
    return false;
  }
  QString text = QString::fromStdString(comment->MarkupText());
  if (text.startsWith(QLatin1String("<span>")) && text.endsWith(QLatin1String("</span>")))
    text = QString::fromStdString(comment->PlainText());  // the span's text, its characters unescaped
  setPlainText(text);
  m_setting = false;
  return true;
}

void TX_KommentarEdit::updateGaeb() {
  const QString text = toPlainText();
  // An empty text returns early, so clearing the editor keeps the last comment in the document.
  if (text.isEmpty() || !m_item || m_setting) return;
  GaebElement* comment = m_item->GetOrCreate("BidComm");
  // The markup replaces the old content, so that goes first.
  comment->RemoveChildren();
  comment->SetMarkup(spanMarkup(text).toStdString());
}

// ---- the pane

TX_TextEditPane::TX_TextEditPane(TenDrix& controller, QWidget* parent, const char* name)
    : QWidget(parent), m_controller(controller) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TX_TextEditPane"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_heading = new QLabel(this);
  m_heading->setObjectName(QStringLiteral("textLabel"));
  m_heading->setGeometry(10, 0, 900, 20);
  m_tabs = new QTabWidget(this);
  m_tabs->setTabPosition(QTabWidget::South);
  m_tabs->setTabShape(QTabWidget::Triangular);
  m_tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_langtext = new TX_LangtextEdit(controller, m_tabs);
  m_tabs->addTab(m_langtext, txt("Langtext"));
  connect(&controller.fileOperations(), &TX_DateiOperationen::commentsPermitted, this,
          &TX_TextEditPane::showCommentEdit);
}

void TX_TextEditPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // There is no layout: the tabs start below the heading of 20 pixels. A height of 200 leaves 179
  // for them, a height of 10 leaves 0 rather than a negative value.
  m_tabs->setGeometry(0, 21, width(), std::max(0, height() - 21));
}

void TX_TextEditPane::showCommentEdit(bool permitted) {
  if (permitted) {
    // A repeated permission keeps the present editor and its text.
    if (m_kommentar) return;
    m_kommentar = new TX_KommentarEdit(m_tabs);
    const int tab = m_tabs->addTab(m_kommentar, txt("Kommentar"));
    m_tabs->setTabEnabled(tab, false);
  } else if (m_kommentar) {
    m_tabs->removeTab(m_tabs->indexOf(m_kommentar));
    // removeTab() takes the page out without deleting it. The pointer is nulled because its value
    // tells the other methods whether comments are permitted.
    delete m_kommentar;
    m_kommentar = nullptr;
  }
}

bool TX_TextEditPane::setGaebObject(GaebElement* node) {
  if (!node) {
    m_heading->clear();
    return m_langtext->setGaebObject(nullptr);
  }
  const QString number = TX_Labels::ordinalNumber(node) + kTenBlanks;
  const auto reference = [](GaebElement* owner) { return catalogueReference(descriptionIn(owner)); };
  if (node->Is("Remark")) {
    m_heading->setText(reference(node));
  } else if (node->Is("Description")) {
    if (node->Parent() && node->Parent()->Is("PerfDescr"))
      m_heading->setText(textOf(node->Parent(), "PerfNo") + kTenBlanks + catalogueReference(node));
  } else if (node->Is("Item") || node->Is("MarkupItem")) {
    m_heading->setText(number + reference(node));
  } else if (node->Is("SubDescr")) {
    m_heading->setText(QStringLiteral("Nr: ") + textOf(node, "SubDNo") + kTenBlanks + reference(node));
  } else {
    m_heading->clear();
  }
  if (m_kommentar) m_tabs->setTabEnabled(m_tabs->indexOf(m_kommentar), node->Is("Item"));
  const bool shown = m_langtext->setGaebObject(node);
  // With a comment editor its result replaces that of the long text: P1 without a BidComm gives
  // false although its text is shown.
  if (shown && m_kommentar) return m_kommentar->setItem(node);
  return shown;
}

}  // namespace tendrix
