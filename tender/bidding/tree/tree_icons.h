// The 39 icons of the navigation tree, 16 x 16 pixels, drawn once at start-up in two colour
// families: green for a node that is complete and carries no discount, red-brown otherwise.
#pragma once

#include <QPixmap>

namespace tendrix {

enum class TX_Family { Green, Red };
enum class TX_Variant { Ordinary, Base, Alternative };

class TX_TreeIcons final {
 public:
  TX_TreeIcons();

  const QPixmap& folder(bool open, TX_Family family, TX_Variant variant) const;
  const QPixmap& page(TX_Family family, TX_Variant variant, bool contingency) const;
  const QPixmap& surchargePage(TX_Family family, TX_Variant variant) const;
  const QPixmap& smallPage(TX_Family family) const;
  const QPixmap& descriptionPage(bool orange) const;
  const QPixmap& omittedPage() const { return m_omitted; }
  const QPixmap& remarkPage() const { return m_remark; }
  const QPixmap& marker(bool bright) const { return bright ? m_markerBright : m_markerGrey; }
  const QPixmap& root() const { return m_root; }
  const QPixmap& empty() const { return m_empty; }

  // The family colours, also for tests that look for them on screen.
  static constexpr QRgb kGreenOutline = 0xff006600;
  static constexpr QRgb kGreenFill = 0xff33cc33;
  static constexpr QRgb kGreenFillLight = 0xff66cc66;
  static constexpr QRgb kRedOutline = 0xff996666;
  static constexpr QRgb kRedFill = 0xffcc6666;
  static constexpr QRgb kRedFillLight = 0xffff9966;
  static constexpr QRgb kMarkerBlue = 0xff0000ff;
  static constexpr QRgb kMarkerGrey = 0xff808080;

 private:
  static int at(TX_Family family, TX_Variant variant) {
    return (family == TX_Family::Red ? 3 : 0) + static_cast<int>(variant);
  }

  QPixmap m_folders[2][6];  // [open][family and variant]
  QPixmap m_pages[2][6];    // [contingency][family and variant]
  QPixmap m_surcharge[6];
  QPixmap m_small[2];
  QPixmap m_description[2];  // pale, orange
  QPixmap m_omitted, m_remark, m_markerBright, m_markerGrey, m_root, m_empty;
};

}  // namespace tendrix
