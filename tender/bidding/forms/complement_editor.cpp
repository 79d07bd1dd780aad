/*
 * Lets the bidder fill in the text complements of one description, one at a time. execFirstTB()
 * and execTB() take the description from the controller's current node and choose a start index;
 * showTB() then has splitTB() cut the detail text at that complement. splitTB() also leaves tbBody
 * on the element that saveTB() later overwrites, so a complement must be shown before it can be
 * stored. The step buttons and "Fertig" store first and go on only when saveTB() returns true.
 */
#include "tender/bidding/forms/complement_editor.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/text_complements.h"
#include "tender/bidding/files/boxes.h"
#include "tender/bidding/forms/field_looks.h"
#include "tender/bidding/text/gaeb_html.h"

namespace tendrix {
namespace {

QString txt(const char* text) { return QCoreApplication::translate("TX_Textergaenzung", text); }

// For example, (10, 10, 255) gives ";color:#0a0aff;".
QString colourStyle(int red, int green, int blue) {
  return QStringLiteral(";color:") + QString::asprintf("#%02x%02x%02x", red, green, blue) + QLatin1Char(';');
}

}  // namespace

// Works character by character, so the "&" of an inserted entity is never escaped again. "a<b", a
// line feed and "c" become "<span>a&lt;b</span><br/><span>c</span>"; empty input gives
// "<span></span>".
QString complementMarkup(const QString& typed) {
  QString markup = QStringLiteral("<span>");
  for (const QChar c : typed) {
    if (c == u'\r') continue;
    if (c == u'\n') markup += QStringLiteral("</span><br/><span>");
    else if (c == u'<') markup += QStringLiteral("&lt;");
    else if (c == u'>') markup += QStringLiteral("&gt;");
    else if (c == u'&') markup += QStringLiteral("&amp;");
    else markup += c;
  }
  return markup + QStringLiteral("</span>");
}

TX_Textergaenzung::TX_Textergaenzung(TenDrix& controller, QWidget* parent, const char* name, bool modal,
                                     Qt::WindowFlags flags)
    : QDialog(parent, flags), m_controller(controller) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TX_Textergaenzung"));
  setModal(modal);
  titleInfo = new QLabel(this);
  titleInfo->setObjectName(QStringLiteral("titleInfo"));
  titleInfo->setGeometry(10, 5, 540, 22);
  QFont font(QStringLiteral("Arial"));
  font.setWeight(QFont::Bold);
  titleInfo->setFont(font);
  const auto editor = [this](const char* objectName, int y, int height) {
    auto* edit = new QTextEdit(this);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setGeometry(10, y, 543, height);
    return edit;
  };
  tb_pretext = editor("tb_pretext", 30, 80);
  tb_text = editor("tb_text", 115, 90);
  // Pasted formatting is dropped on entry, since saveTB() reads plain text and builds its own
  // markup.
  tb_text->setAcceptRichText(false);
  tb_posttext = editor("tb_posttext", 210, 80);
  const auto button = [this](const char* objectName, int x) {
    auto* push = new QPushButton(this);
    push->setObjectName(QString::fromLatin1(objectName));
    push->setGeometry(x, 300, 100, 27);
    return push;
  };
  pre_tb = button("pre_tb", 10);
  post_tb = button("post_tb", 120);
  ok = button("ok", 343);
  cancel = button("cancel", 453);
  languageChange();
  resize(QSize(563, 337).expandedTo(minimumSizeHint()));
  connect(cancel, &QPushButton::clicked, this, &TX_Textergaenzung::cancel_clicked);
  connect(ok, &QPushButton::clicked, this, &TX_Textergaenzung::ok_clicked);
  connect(post_tb, &QPushButton::clicked, this, &TX_Textergaenzung::post_tb_clicked);
  connect(pre_tb, &QPushButton::clicked, this, &TX_Textergaenzung::pre_tb_clicked);
  setTabOrder(tb_text, pre_tb);
  setTabOrder(pre_tb, post_tb);
  setTabOrder(post_tb, ok);
  setTabOrder(ok, cancel);
  setTabOrder(cancel, tb_pretext);
  setTabOrder(tb_pretext, tb_posttext);
  init();
}

TX_Textergaenzung::~TX_Textergaenzung() = default;

// Besides the captions this empties all three text boxes and resets the title, so showTB() has to
// run afterwards to fill them.
void TX_Textergaenzung::languageChange() {
  setWindowTitle(txt("Textergänzung"));
  titleInfo->setText(txt("Bietertextergänzung 1/2  (KNR: 61)"));
  tb_pretext->clear();
  tb_text->clear();
  tb_posttext->clear();
  pre_tb->setText(txt("Vorherige"));
  pre_tb->setToolTip(txt("Vorherige und Übernahme"));
  post_tb->setText(txt("Nächste"));
  post_tb->setToolTip(txt("Nächste und Übernahme"));
  ok->setText(txt("Fertig"));
  cancel->setText(txt("Abbrechen"));
}

// Both exec methods call this first, so that no element pointer from an earlier run survives in a
// reused dialog.
void TX_Textergaenzung::init() {
  tbIndex = 0;
  tbDescription = nullptr;
  tbBody = nullptr;
}

// A Description node itself counts only below a PerfDescr; one below an Item gives null, while the
// Item node leads to that same Description.
GaebElement* TX_Textergaenzung::descriptionOf(GaebElement* node) {
  if (!node) return nullptr;
  if (node->Is("Remark") || node->Is("PerfDescr") || node->Is("Item") || node->Is("MarkupItem") ||
      node->Is("SubDescr"))
    return childOf(node, "Description");
  if (node->Is("Description") && node->Parent() && node->Parent()->Is("PerfDescr")) return node;
  return nullptr;
}

int TX_Textergaenzung::bidderCount() const { return TX_Completion::countBidderTexts(tbDescription).all(); }

// Walks the direct children of the detail text and numbers the bidder complements from 0. With
// index 1 of three, complement 0 goes wholly into before, complement 1 is split into caption
// (before), body and tail (after), and complement 2 goes wholly into after. Returns false, with
// tbBody unchanged, when there is no detail text or the index is not reached.
bool TX_Textergaenzung::splitTB(int index, QString& before, QString& label, QString& body, QString& after) {
  before.clear();
  label.clear();
  body.clear();
  after.clear();
  const GaebElement* detail = detailTextOf(tbDescription);
  if (!detail) return false;
  TX_GaebHtml html;
  const QString blue = colourStyle(10, 10, 255);
  bool found = false;
  int counter = 0;
  for (const auto& child : detail->Children()) {
    if (!child->IsElement()) continue;
    // Chosen before the complement is recognised, so the caption of the edited one still lands in
    // before.
    QString& out = found ? after : before;
    if (!child->Is("TextComplement")) {
      out += html.gaebHtmlClean(child.get(), QStringLiteral(";color:#000000;"), {});
      continue;
    }
    if (isBidderComplement(*child)) {
      out += QLatin1Char(' ') + html.gaebHtmlClean(childOf(child.get(), "ComplCaption"), blue, {});
      GaebElement* complementBody = childOf(child.get(), "ComplBody");
      if (counter == index && !found) {
        found = true;
        label = QString::fromStdString(child->AttributeText("MarkLbl"));
        body = complementBody ? QString::fromStdString(complementBody->PlainText()) : QString();
        tbBody = complementBody;
      } else {
        out += QLatin1Char(' ') + html.gaebHtmlClean(complementBody, colourStyle(2, 2, 2), {}) + QLatin1Char(' ');
      }
      // found may have just changed, so the target is chosen again; through out, the tail of the
      // edited complement would end up above the editor instead of below it.
      QString& tail = found ? after : before;
      tail += html.gaebHtmlClean(childOf(child.get(), "ComplTail"), blue, {}) + QLatin1Char(' ');
      ++counter;
    } else {
      // Complements that are not the bidder's are shown for reading only and leave counter alone,
      // so they do not shift the index.
      const QString style = colourStyle(20, 20, 255);
      out += QLatin1Char(' ') + html.gaebHtmlClean(childOf(child.get(), "ComplCaption"), style, {}) + QLatin1Char(' ') +
             html.gaebHtmlClean(childOf(child.get(), "ComplBody"), style, {}) + QLatin1Char(' ') +
             html.gaebHtmlClean(childOf(child.get(), "ComplTail"), style, {}) + QLatin1Char(' ');
    }
  }
  return found;
}

// Rebuilds the view from the element tree each time, so a complement stored by a step appears with
// its new text in the surrounding box.
bool TX_Textergaenzung::showTB() {
  if (!tbDescription) return false;
  QString before, label, body, after;
  if (!splitTB(tbIndex, before, label, body, after)) return false;
  // The body goes into a plain-text box, where the entity would be readable as "&nbsp;".
  body.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  body = body.trimmed();
  titleInfo->setText(txt("Bietertextergänzung %1/%2  (KNR:%3)").arg(tbIndex + 1).arg(bidderCount()).arg(label));
  // This call sets only the read-only look; its text parameter is plain text, so the HTML follows
  // through setHtml().
  showComputedCell(tb_pretext, QString());
  tb_pretext->setHtml(before);
  // Scrolled to the end, because the words directly before the complement stand there.
  tb_pretext->verticalScrollBar()->setValue(tb_pretext->verticalScrollBar()->maximum());
  showEditableCell(tb_text, body, m_controller.lockedBid());
  showComputedCell(tb_posttext, QString());
  tb_posttext->setHtml(after);
  return true;
}

int TX_Textergaenzung::run() {
  // The bidder types into the body at once.
  tb_text->setFocus();
  show();
  return exec();
}

int TX_Textergaenzung::execFirstTB() {
  init();
  tbDescription = descriptionOf(m_controller.currentNode());
  tbIndex = 0;
  if (!showTB()) return -1;
  post_tb->setEnabled(bidderCount() > 1);
  pre_tb->setEnabled(false);
  return run();
}

// The number after "&nr=" is zero-based: "&nr=2" opens the third bidder complement and shows 3 in
// the title. Without "&nr=" or without digits after it the index is 0; an index past the last
// complement makes showTB() fail and gives -1.
int TX_Textergaenzung::execTB(const QString& search_knr) {
  init();
  tbDescription = descriptionOf(m_controller.currentNode());
  const qsizetype at = search_knr.indexOf(QStringLiteral("&nr="));
  if (at >= 0) {
    QString digits;
    for (qsizetype i = at + 4; i < search_knr.size() && search_knr[i].isDigit(); ++i) digits += search_knr[i];
    tbIndex = digits.toInt();
  }
  if (!showTB()) return -1;
  post_tb->setEnabled(tbIndex < bidderCount() - 1);
  pre_tb->setEnabled(tbIndex > 0);
  return run();
}

// Blank text needs a confirmation and is stored as "keine Angabe" with Empty="Yes" on the
// complement; text holding ', [ or ] is refused; other text replaces the body and removes the
// Empty mark. On false the body is untouched and the callers stay on this complement.
bool TX_Textergaenzung::saveTB() {
  // Null when the complement has no ComplBody; true lets the buttons carry on.
  if (!tbBody) return true;
  m_controller.fileState().modified = true;
  // The Empty attribute belongs to the complement, one level above the body that is rewritten.
  GaebElement* complement = tbBody->Parent();
  const QString typed = tb_text->toPlainText();
  if (typed.trimmed().isEmpty()) {
    const auto answer = showBox(
        "noStatement", this, QMessageBox::Warning, QStringLiteral("Tendrix"),
        txt("Um einen Ausschluss Ihres Angebotes wegen Unvollständigkeit \nvon Produktangaben zu vermeiden, geben Sie "
           "bitte immer das \nFabrikat (Herstellerangabe und genaue Typenbezeichnung) auch \ndann an, wenn Sie das "
           "vorgegebene Fabrikat anbieten wollen. \n\nMöchten Sie keine Bieterangabe machen?\n"),
        {{QMessageBox::Yes, txt("Ja")}, {QMessageBox::No, txt("Nein")}}, QMessageBox::Yes, QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
    tbBody->RemoveChildren();
    tbBody->SetMarkup("<span>keine Angabe</span>");
    if (complement) complement->SetAttribute("Empty", "Yes");
  } else if (typed.contains(u'\'') || typed.contains(u'[') || typed.contains(u']')) {
    showInformation("specialCharacters", m_controller.mainWindow(), QStringLiteral("Tendrix"),
                    txt("Die Sonderzeichen ' und [ oder ] sind in Textergänzungen nicht zulässig.\nLöschen Sie diese "
                       "Sonderzeichen."));
    return false;
  } else {
    tbBody->RemoveChildren();
    tbBody->SetMarkup(complementMarkup(typed).toStdString());
    if (complement) complement->RemoveAttribute("Empty");
  }
  m_controller.nodeChanged(m_controller.currentNode());
  return true;
}

void TX_Textergaenzung::ok_clicked() {
  if (saveTB()) done(1);
}

// Drops only the text now in the editor; complements stored by earlier steps keep their new
// bodies.
void TX_Textergaenzung::cancel_clicked() { done(0); }

void TX_Textergaenzung::pre_tb_clicked() {
  // Must come before the index changes, as tbBody still points at the complement on screen until
  // showTB() moves it.
  if (!saveTB()) return;
  if (tbIndex > 0) --tbIndex;
  pre_tb->setEnabled(tbIndex > 0);
  showTB();
  post_tb->setEnabled(bidderCount() > 1);
}

void TX_Textergaenzung::post_tb_clicked() {
  if (!saveTB()) return;
  if (tbIndex < bidderCount()) ++tbIndex;
  // With three complements, a step from index 1 to 2 disables the button, since 2 < 2 is false.
  post_tb->setEnabled(tbIndex < bidderCount() - 1);
  showTB();
  pre_tb->setEnabled(true);
}

}  // namespace tendrix
