// GAEB_GAEB: the GAEB 2000 model. It holds a bill under DA 2000 keywords (GAEB, GAEBInfo,
// PrjInfo, Vergabe, LV, LVBereich, Position, ...), read from GAEB 2000 files and, with the
// options enabled, from GAEB 90 and GAEB DA XML files; it is written in the one format its
// options leave enabled, and converted to and from GXML_GAEB documents.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/messages.h"
#include "platform/os/export.h"

namespace platform::gaeb {

class GaebProgress;
class GXML_GAEB;

class QEM_PLATFORM_API GAEB_GAEB final {
 public:
  GAEB_GAEB();
  GAEB_GAEB(const GAEB_GAEB&) = delete;
  GAEB_GAEB& operator=(const GAEB_GAEB&) = delete;
  ~GAEB_GAEB();

  // Option words (any letter case): enableGaeb90, disableGaeb90, enableGaeb2000,
  // disableGaeb2000, enableGaebXml, disableGaebXml. Defaults (ResetOptions): GAEB 2000 on,
  // GAEB 90 and DA XML off. An unknown word gives false and a hint.
  bool SetOption(std::string_view word);
  void ResetOptions();
  bool Enabled90() const { return m_gaeb90; }
  bool Enabled2000() const { return m_gaeb2000; }
  bool EnabledXml() const { return m_xml; }

  // Empty model (a root GAEB without children); ClearMessages empties the list only.
  void Clear();
  void ClearMessages() { m_messages.Clear(); }

  // A GAEB 90 bid carries no texts, quantities or units: while one is read, the reader asks
  // this callback for the tender's model and takes the bill from it.
  using TenderCallback = std::function<GAEB_GAEB*()>;
  void SetTenderDocumentCallback(TenderCallback callback) { m_tenderCallback = std::move(callback); }

  // Reads the file in whichever enabled format its content shows; the model is cleared
  // first. False, with an error at its line and column, for a format that is not enabled or
  // a broken file.
  bool Read(const std::string& path, GaebProgress* progress = nullptr);
  bool Read(std::u16string_view path, GaebProgress* progress = nullptr);
  bool ReadBytes(std::string_view bytes, GaebProgress* progress = nullptr);

  // Writes GAEB 90 when that is enabled, else GAEB 2000 when that is enabled; through a
  // temporary file, as GXML_GAEB::Write. False with the reason in the message list.
  bool Write(const std::string& path, GaebProgress* progress = nullptr);
  bool Write(std::u16string_view path, GaebProgress* progress = nullptr);
  bool Serialize(std::string& out);

  // Plausibility check ("full" or level 1): version, exchange phase, ordinal numbers that
  // fit the breakdown, numbers. Findings go to the message list; true without errors.
  bool Check(int level = 1);
  bool Check(std::string_view) { return Check(1); }

  // The model into target as DA XML (version "3.1"; other texts give false with an error);
  // target's tree is replaced, its options are kept.
  bool TransferToXml(GXML_GAEB& target, std::string_view version = "3.1", GaebProgress* progress = nullptr);
  // The DA XML document into this model (replacing it).
  bool TakeFromXml(const GXML_GAEB& source, GaebProgress* progress = nullptr);

  GaebElement& Root() { return *m_root; }
  const GaebElement& Root() const { return *m_root; }
  // Path of keys ("Vergabe/LV/LVInfo"), any letter case; null when one is missing.
  GaebElement* Find(std::string_view path) const;
  GaebMessageList& Messages() { return m_messages; }
  const GaebMessageList& Messages() const { return m_messages; }

 private:
  bool Fail(std::string text, int osError = 0);

  std::unique_ptr<GaebElement> m_root;
  GaebMessageList m_messages;
  TenderCallback m_tenderCallback;
  bool m_gaeb90 = false;
  bool m_gaeb2000 = true;
  bool m_xml = false;
};

}  // namespace platform::gaeb
