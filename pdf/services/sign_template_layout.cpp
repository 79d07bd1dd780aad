// CqemSignTemplate: division of the signature rectangle between picture and text. Modes 1 and
// 2 put the areas side by side (2: the picture right of the text), 3 and 4 one above the other;
// the picture share is a percentage, or 0 (the text a square), 100 (the picture a square),
// 99 (the picture at its own aspect ratio).
#include <algorithm>

#include "pdf/services/sign_template.h"

namespace {

double Clip(double v) { return v >= 0 ? v : 0; }

enum class Axis { kNone, kWidth, kHeight };

Axis DividedAxis(int mode) {
  if (mode == 1 || mode == 2) return Axis::kWidth;
  if (mode == 3 || mode == 4) return Axis::kHeight;
  return Axis::kNone;
}

// The picture's and the text's extent along the divided axis: a is that axis (W or H), b the
// other, ratio the picture's extent along a per unit of b.
void Division(int share, double ratio, double a, double b, double& picture, double& text) {
  const double r = ratio;
  if (share == 0) {
    picture = Clip(a - b);
    text = std::min(a, b);
  } else if (share == 99) {
    picture = r > 0 ? std::min(a, r * b) : a;
    text = r > 0 ? Clip(a - r * b) : a;
  } else if (share == 100) {
    picture = std::min(a, b);
    text = Clip(a - b);
  } else {
    picture = share / 100.0 * a;
    text = (1 - share / 100.0) * a;
  }
}

}  // namespace

double CqemSignTemplate::PictureWidthShare(double w, double h) const {
  (void)w;
  (void)h;
  return m_pictureShare == 99 ? GetPictureAspectRatio() : 0.0;
}

void CqemSignTemplate::GetPictureSize(double w, double h, double& pw, double& ph) const {
  pw = w;
  ph = h;
  const double r = PictureWidthShare(w, h);
  double text = 0;
  switch (DividedAxis(m_layoutMode)) {
    case Axis::kWidth: Division(m_pictureShare, r, w, h, pw, text); break;
    case Axis::kHeight: Division(m_pictureShare, r > 0 ? 1 / r : 0, h, w, ph, text); break;
    case Axis::kNone: break;
  }
}

void CqemSignTemplate::GetTextSize(double w, double h, double& tw, double& th) const {
  tw = w;
  th = h;
  const double r = PictureWidthShare(w, h);
  double picture = 0;
  switch (DividedAxis(m_layoutMode)) {
    case Axis::kWidth: Division(m_pictureShare, r, w, h, picture, tw); break;
    case Axis::kHeight: Division(m_pictureShare, r > 0 ? 1 / r : 0, h, w, picture, th); break;
    case Axis::kNone: break;
  }
}

void CqemSignTemplate::GetPictureOrigin(double w, double h, double& px, double& py) const {
  px = 0;
  py = h;
  double tw = w, th = h, pw = w, ph = h;
  if (m_layoutMode == 2) {
    GetTextSize(w, h, tw, th);
    px = tw;
  } else if (m_layoutMode == 4) {
    // The picture below the text: its top edge where the text area ends.
    GetPictureSize(w, h, pw, ph);
    const double r = PictureWidthShare(w, h);
    const int s = m_pictureShare;
    py = s == 0 ? std::min(w, h) : s == 99 ? (r > 0 ? Clip(h - w / r) : h) : s == 100 ? Clip(h - w) : s / 100.0 * h;
  }
}

void CqemSignTemplate::GetTextOrigin(double w, double h, double& tx, double& ty) const {
  tx = 0;
  ty = h;
  const double r = PictureWidthShare(w, h);
  const int s = m_pictureShare;
  if (m_layoutMode == 1) {
    tx = s == 0 ? std::min(w, h) : s == 99 ? (r > 0 ? Clip(w - r * h) : w) : s == 100 ? Clip(w - h) : s / 100.0 * w;
  } else if (m_layoutMode == 3) {
    ty = s == 0 ? std::min(w, h) : s == 99 ? (r > 0 ? std::min(h, w / r) : h) : s == 100 ? Clip(h - w) : (1 - s / 100.0) * h;
  }
  tx += m_offsetX;
  ty -= m_offsetY;
}
