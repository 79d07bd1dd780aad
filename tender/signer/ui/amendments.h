// Applying a change package to the package it amends: the numbered names, the tree merge over
// the three archives and the rewritten key table.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

#include <functional>
#include <map>
#include <set>

#include "tender/libs/util/ref_counted.h"
#include "tender/libs/zip/zip_archive_ref.h"
#include "tender/signer/model/package/content_node.h"

namespace tenmark {

// The parts of a change package's path: prefix, change number (the digits before "c") and
// extension.
struct AmendmentName {
  QByteArray prefix;
  QByteArray changeNumber;
  QByteArray extension;

  bool parse(const QByteArray& path);
  // Empty for change 1, else "_" and the change number minus one.
  QByteArray sourceSuffix() const;
  QByteArray sourcePath() const { return prefix + sourceSuffix() + "." + extension; }
  QByteArray newPath() const { return prefix + "_" + changeNumber + "." + extension; }
  QByteArray logPath() const { return prefix + "_" + changeNumber + ".log"; }
};

class AmendmentMerge {
 public:
  using Log = std::function<void(const QString&)>;
  using Archive = pelmo::RefPtr<pelmo::ZipArchiveRef>;

  AmendmentMerge(Log log, Archive target, Archive source, Archive change);
  // The merged node of a change node and its source counterpart (or null).
  pelmo::RefPtr<ContentNode> mergeNode(const ContentNode* change, const ContentNode* source,
                                       const QString& prefix);

 private:
  using SourceChildren = std::map<QByteArray, const ContentNode*>;
  pelmo::RefPtr<ContentNode> mergeBillFile(const ContentNode* change,
                                           const SourceChildren& children, const QString& prefix);
  void copyFile(const QByteArray& path, bool isNew);
  bool copyFrom(pelmo::ZipArchiveRef& from, const QByteArray& path);

  Log m_log;
  Archive m_target, m_source, m_change;
  std::set<const ContentNode*> m_takenOver;
  const ContentNode* m_bidNode = nullptr;
};

// The change package's key table with the new version number and the merged structure.
class AmendedContent {
 public:
  AmendedContent(const QString& text, long version) : m_version(version) {
    m_document.setContent(text);
  }
  void rewrite(QString& text, const ContentNode& mergedRoot);

 private:
  QDomDocument m_document;
  long m_version;
};

}  // namespace tenmark
