// Loading a package into the views, and the key table written back from the trees.
#include "tender/signer/ui/package_loading.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QSet>
#include <QTabWidget>

#include "tender/signer/model/package/content_xml.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/lib/util/version_number.h"
#include "tender/signer/service/lerf_state.h"
#include "tender/signer/ui/info_widget.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/lv_splitter.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/version_update_dialog.h"

using tenmark::ContentEntry;
using tenmark::ContentNode;

namespace {

constexpr int kServiceCatalogue = 30;
constexpr int kServiceCatalogueAlt = 31;
constexpr int kSignatureRootType = 100;

bool textIsTrue(const QString& text) { return text.toLower() == "true"; }

}  // namespace

void BidItemFactory::setupItem(DokuListViewItem* item, const ContentEntry& entry,
                               QTreeWidgetItem* parent) {
  ItemProxyFactory::setupItem(item, entry, parent);
  if (entry.folder && entry.name.toLower() == "nebenangebote") alternativeOffersFolder() = item;
}

void addChildItems(const ContentNode& node, ItemProxyFactory& factory, QTreeWidgetItem* parent) {
  for (const auto& child : node.children) {
    DokuListViewItem* item = factory.appendItem(parent, child->entry);
    if (child->entry.dattyp == kServiceCatalogue || child->entry.dattyp == kServiceCatalogueAlt)
      catalogueProxies().push_back(item->proxy());
    addChildItems(*child, factory, item);
  }
}

namespace {

// Open and hidden states need the view: items built apart from it take them once they are in.
void applyShownState(QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    if (DokuListViewItem* treeItem = DokuListViewItem::fromItem(child);
        treeItem && treeItem->entry()) {
      treeItem->setExpanded(treeItem->entry()->is_open);
      if (treeItem->entry()->hidden) treeItem->setHidden(true);
    }
    applyShownState(child);
  }
}

// The tree is built apart from the view, so that the view's model sees one insertion, not one per
// entry, and then put into the view.
DokuListViewItem* placeTree(DokuListViewItem* root, const ContentNode& node,
                            ItemProxyFactory& factory, QTreeWidget* view) {
  addChildItems(node, factory, root);
  view->addTopLevelItem(root);
  applyShownState(root);
  root->setOpen(true);
  view->setCurrentItem(root);
  return root;
}

}  // namespace

DokuListViewItem* buildTree(const ContentNode& node, ItemProxyFactory& factory, QTreeWidget* view) {
  return placeTree(factory.createRootItem(nullptr, node.entry), node, factory, view);
}

DokuListViewItem* buildSignatureTree(const ContentNode& node, ItemProxyFactory& factory,
                                     QTreeWidget* view) {
  return placeTree(factory.createSignatureRoot(nullptr, node.entry), node, factory, view);
}

DokuListViewItem* makeEmptyRoot(ItemProxyFactory& factory, QTreeWidget* view, const QString& name) {
  ContentEntry entry;
  entry.name = name;
  entry.dattyp = kSignatureRootType;
  entry.folder = true;
  entry.placeholder = true;
  DokuListViewItem* root = factory.createSignatureRoot(view, entry);
  root->setOpen(false);
  root->setSelected(false);
  return root;
}

pelmo::RefPtr<ContentNode> contentNodeOf(QTreeWidgetItem* item) {
  DokuListViewItem* treeItem = DokuListViewItem::fromItem(item);
  if (!treeItem || !treeItem->entry()) return {};
  pelmo::RefPtr<ContentNode> node(PELMO_NEW ContentNode);
  node->entry = *treeItem->entry();
  for (int i = 0; i < item->childCount(); ++i)
    if (auto child = contentNodeOf(item->child(i))) node->children.push_back(child);
  return node;
}

tenmark::RootItems contentRootsOf(const RootItems& roots) {
  tenmark::RootItems nodes;
  for (int kind = 0; kind < 4; ++kind) nodes.roots[kind] = contentNodeOf(roots.item(kind));
  return nodes;
}

namespace {

void removeItemsShown(QTreeWidgetItem* item, const QSet<QString>& shown) {
  for (int i = item->childCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* child = item->child(i);
    removeItemsShown(child, shown);
    const DokuListViewItem* treeItem = DokuListViewItem::fromItem(child);
    const int type = treeItem && treeItem->entry() ? treeItem->entry()->dattyp : 0;
    if (type == 1 || type == 105 || child->childCount() != 0) continue;
    if (shown.contains(child->text(0))) delete child;
  }
}

}  // namespace

void removeDuplicateAwardItems(QTreeWidgetItem* item, QTreeWidget* contractView) {
  if (!item || !contractView) return;
  // The contract view's texts once, so that large trees on both sides stay linear.
  QSet<QString> shown;
  for (QTreeWidgetItemIterator it(contractView); *it; ++it) shown.insert((*it)->text(0));
  removeItemsShown(item, shown);
}

// MainWindow's part.

bool MainWindow::loadPackage(ALock& operation, QString& error) {
  LOG4CXX_DEBUG(tenmark::mainLogger(), "loadPackage()");
  m_rootItems.clear();
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  QString text;
  if (!file.readContentXml(&operation, text)) {
    error = tr("Cannot find <content.xml>!");
    return false;
  }
  tenmark::ContentXml model;
  model.read(text);

  const QString own = tenmark::fileVersionText();
  const tenmark::VersionNumber running =
      own.isEmpty() ? m_version : tenmark::VersionNumber(own.toStdString());
  const tenmark::VersionNumber needed(model.tenmark_version_min.toStdString());
  if (running < needed) {
    VersionUpdateDialog dialog(this, QString::fromLatin1(model.tenmark_version_min), own);
    dialog.setWorkFolder(file.tempFolder());
    dialog.exec();
    return false;
  }
  // A change package is not shown: it is applied to its source, and the result is opened.
  if (!model.change_nr.isEmpty()) return applyAmendments(operation, model);

  file.nullIsEmpty = model.null_is_empty;
  file.noVat = model.no_vat;
  file.numPrecision = model.num_precision;
  file.contractType = model.contract_type;
  file.dontCheckVat = textIsTrue(model.dont_check_vat);
  file.formatPdfCurrencies = model.format_pdf_currencies.toLower() != "false";
  bool isBinary = false;
  file.printQrCode = model.print_qrcode.toUInt(&isBinary, 2);
  if (!isBinary) file.printQrCode = 0;
  file.showCsvExport = model.show_csv_export;
  file.noTotalDiscount = model.no_total_discount;
  file.httpHost = model.http_host;
  file.uploadEndpoint = model.upload_endpoint;
  file.lvId = model.lv_id;
  file.versionNr = QString::fromLocal8Bit(model.version_nr);
  file.allowIncompleteGaeb = textIsTrue(model.allow_incomplete_gaeb);
  file.importId = model.import_id;
  file.flags = static_cast<uint32_t>(model.flags);

  const gui_util::BusyScope busy(tr("Reading ten-mark file"), Qt::WaitCursor);
  if (!model.structure) {
    error = tr("<content.xml> is not correct");
    return false;
  }
  const ContentNode* award = model.structure->findChild("heftung1");
  const ContentNode* contract = model.structure->findChild("heftung2");
  catalogueProxies().clear();
  alternativeOffersFolder() = nullptr;
  const auto lerf = file.modules.find("lerf");
  const bool serviceEntry = lerf != file.modules.end() && !lerf->disabled;

  if (award) {
    TabRef tab = awardDocumentsTab(true);
    AwardItemFactory factory;
    m_rootItems.item(0) = buildTree(*award, factory, tab->view());
    m_rootItems.item(0)->setTitle(QT_TRANSLATE_NOOP("DokuListView", "Award Documents"));
  }
  if (contract) {
    TabRef tab = contractDocumentsTab(true);
    BidItemFactory factory;
    m_rootItems.item(1) = buildTree(*contract, factory, tab->view());
    m_rootItems.item(1)->setTitle(
        QT_TRANSLATE_NOOP("DokuListView", "Award- and Contract Documents"));
    if (serviceEntry && !model.lerf_webservice_url.isEmpty()) {
      m_lerfWebserviceUrl = model.lerf_webservice_url;
      tenmark::setLerfEntryPoint(m_lerfWebserviceUrl);
      tab->view()->setupColumns();
      tab->setLabel(m_tabs, contract->entry.printed_string);
      m_rootItems.item(1)->setTitle("");
      m_rootItems.item(1)->setFlags(m_rootItems.item(1)->flags() & ~Qt::ItemIsSelectable);
    } else if (serviceEntry) {
      QApplication::setOverrideCursor(Qt::ArrowCursor);
      QMessageBox box(QMessageBox::Critical, "tenmark", tr("no webservice_url"), QMessageBox::Ok,
                      this);
      box.setObjectName("noWebserviceUrl");
      box.exec();
      QApplication::restoreOverrideCursor();
      return false;
    } else {
      tab->setLabelSource(m_tabs, QT_TRANSLATE_NOOP("DokuListView", "Documents"));
    }
  }
  if (award && contract && !serviceEntry) {
    TabRef awardTab = awardDocumentsTab(false);
    TabRef contractTab = contractDocumentsTab(false);
    removeDuplicateAwardItems(m_rootItems.item(0), contractTab->view());
    QTreeWidget* from = awardTab->view();
    from->takeTopLevelItem(from->indexOfTopLevelItem(m_rootItems.item(0)));
    contractTab->view()->insertTopLevelItem(0, m_rootItems.item(0));
    m_rootItems.item(0)->setExpanded(true);
    const int index = m_tabs->indexOf(awardTab->page());
    if (index >= 0) m_tabs->removeTab(index);
  }
  const struct {
    const char* name;
    int kind;
    TabRef tab;
  } signatureTrees[] = {{"heftung1", 2, award ? awardDocumentsTab(false) : nullptr},
                        {"heftung2", 3, contract ? contractDocumentsTab(false) : nullptr}};
  for (const auto& tree : signatureTrees) {
    if (!tree.tab) continue;
    QTreeWidget* view = tree.tab->secondView() ? tree.tab->secondView() : tree.tab->view();
    BidItemFactory factory;
    const ContentNode* signature =
        model.signature ? model.signature->findChild(tree.name) : nullptr;
    if (signature) {
      m_rootItems.item(tree.kind) = buildSignatureTree(*signature, factory, view);
      tree.tab->resetSplitter();
    } else {
      m_rootItems.item(tree.kind) = makeEmptyRoot(factory, view, tree.name);
    }
  }
  // The key table as these views write it is the package as opened: no change yet.
  file.takeKeyTableAsLoaded(&operation);
  return true;
}

bool MainWindow::rewriteContentXml(ALock* operation, QString& text) {
  if (!tenmark::TenMarkFile::instance().readContentXml(operation, text)) return false;
  return tenmark::ContentXml::write(text, contentRootsOf(m_rootItems));
}
