/*
 * Paints a panel view into a float RGBA image with filled rectangles and a built-in bitmap font.
 * drawPanel works out the size, then lays down background, title, tabs, group frames, controls and
 * buttons in that order, later ones covering earlier ones. Positions are kept in panel pixels and
 * are multiplied by the scale inside Canvas. Choice items get their places from choiceItemSpans,
 * which both the drawing and the hit test use, so a position read off the picture finds the item
 * drawn there.
 */
#include "host/panels/panel_drawing.h"

#include <algorithm>
#include <array>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

#include "host/images/image_file.h"
#include "host/panels/value_text.h"

namespace umbrafold::host {

namespace {

using Colour = std::array<float, 3>;
constexpr Colour kBackground{0.31f, 0.32f, 0.34f};
constexpr Colour kTitleBar{0.16f, 0.18f, 0.22f};
constexpr Colour kField{0.19f, 0.20f, 0.22f};
constexpr Colour kFieldGhost{0.27f, 0.28f, 0.30f};
constexpr Colour kButton{0.42f, 0.44f, 0.47f};
constexpr Colour kSelected{0.55f, 0.62f, 0.74f};
constexpr Colour kText{0.92f, 0.92f, 0.90f};
constexpr Colour kTextGhost{0.52f, 0.53f, 0.55f};
constexpr Colour kFrame{0.48f, 0.50f, 0.53f};

// Sizes in panel pixels, before scaling.
constexpr int kPad = 10;
constexpr int kTitleHeight = 20;
constexpr int kTabHeight = 20;
constexpr int kButtonBar = 30;
constexpr int kFieldWidth = 76;
constexpr int kListWidth = 120;
constexpr int kBox = 11;

// An image addressed in panel pixels: w and h are unscaled, while the buffer holds w * scale by h
// * scale pixels of four floats. Every write goes through fillScaled, which does the clipping.
class Canvas {
public:
  Canvas(int w, int h, int scale)
      : w_(w), h_(h), scale_(scale),
        rgba_(size_t(w * scale) * size_t(h * scale) * 4, 1.0f) {}

  void fill(int x, int y, int w, int h, Colour c) {
    fillScaled(float(x * scale_), float(y * scale_), float((x + w) * scale_),
               float((y + h) * scale_), c);
  }
  void frame(int x, int y, int w, int h, Colour c) {
    fill(x, y, w, 1, c);
    fill(x, y + h - 1, w, 1, c);
    fill(x, y, 1, h, c);
    fill(x + w - 1, y, 1, h, c);
  }
  // Text with its top-left corner at x, y (panel pixels); its width.
  int text(int x, int y, const std::string &s, Colour c) {
    // The font library takes a writable char pointer, hence the copy.
    std::string copy = s;
    // At most a few dozen quads of four 16-byte vertices per character.
    std::vector<float> buffer(copy.size() * 400 + 64);
    const int quads =
        stb_easy_font_print(0, 0, copy.data(), nullptr, buffer.data(),
                            int(buffer.size() * sizeof(float)));
    const float *v = buffer.data();
    // A glyph quad is an upright rectangle, so its first and third vertices, at floats 0 and 8,
    // give two opposite corners and the rest can be skipped.
    for (int q = 0; q < quads; ++q, v += 16) {
      // Each quad is 4 vertices of x, y, z and a colour word.
      const float x0 = v[0], y0 = v[1], x1 = v[8], y1 = v[9];
      fillScaled((x + x0) * scale_, (y + y0) * scale_, (x + x1) * scale_,
                 (y + y1) * scale_, c);
    }
    return textWidth(s);
  }
  // Unscaled width, usable without a canvas, so layout can be worked out before anything is drawn.
  static int textWidth(const std::string &s) {
    std::string copy = s;
    return stb_easy_font_width(copy.data());
  }
  // Moves the pixels out, so the canvas must not be drawn on afterwards; the && makes the caller
  // say so with std::move.
  PanelDrawing finish() && {
    return {w_ * scale_, h_ * scale_, std::move(rgba_)};
  }

private:
  // Takes image pixels, the right and bottom edges excluded. Clamping to the image lets callers
  // draw partly or wholly outside it; such parts are dropped.
  void fillScaled(float x0, float y0, float x1, float y1, Colour c) {
    const int W = w_ * scale_, H = h_ * scale_;
    const int ix0 = std::clamp(int(x0), 0, W), ix1 = std::clamp(int(x1), 0, W);
    const int iy0 = std::clamp(int(y0), 0, H), iy1 = std::clamp(int(y1), 0, H);
    for (int y = iy0; y < iy1; ++y)
      for (int x = ix0; x < ix1; ++x) {
        float *p = &rgba_[(size_t(y) * size_t(W) + size_t(x)) * 4];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 1.0f;
      }
  }

  int w_, h_, scale_;
  std::vector<float> rgba_;
};

// Text sits this far below the top of a 20-pixel row.
constexpr int kTextDrop = 6;

void field(Canvas &c, int x, int y, int w, const std::string &text,
           bool enabled) {
  c.fill(x, y + 1, w, 18, enabled ? kField : kFieldGhost);
  c.text(x + 4, y + kTextDrop, text, enabled ? kText : kTextGhost);
}

// ox, oy is the panel's 0,0 in the drawing. Areas and switches are finished in the first switch
// because they have no label on the left; the other kinds draw their label first and put the value
// at lx, just after it.
void drawControl(Canvas &c, const ControlView &v, int ox, int oy) {
  const int x = ox + v.x, y = oy + v.y;
  const Colour ink = v.enabled ? kText : kTextGhost;
  switch (v.kind) {
  case ControlKind::Area:
    c.fill(x, y, std::max(v.width, 1), std::max(v.height, 1), kFrame);
    return;
  case ControlKind::Switch:
    c.fill(x, y + 4, kBox, kBox, v.enabled ? kField : kFieldGhost);
    if (v.number != 0)
      c.fill(x + 3, y + 7, kBox - 6, kBox - 6, v.enabled ? kSelected : ink);
    c.text(x + kBox + 5, y + kTextDrop, v.label, ink);
    return;
  default:
    break;
  }
  const int lx = x + c.text(x, y + kTextDrop, v.label, ink) + 2;
  switch (v.kind) {
  case ControlKind::Choice: {
    const std::vector<std::pair<int, int>> spans = choiceItemSpans(v);
    for (size_t i = 0; i < v.choices.size(); ++i) {
      // The spans already include the control's x and its label, so only the panel origin is
      // added, not x.
      const int bx = ox + spans[i].first, w = spans[i].second - spans[i].first;
      const bool on = int(v.number) == int(i);
      // Two pixels less than the span, which leaves a gap between neighbours; a click in the gap
      // still counts for the item on its left.
      c.fill(bx, y + 1, w - 2, 18,
             on ? (v.enabled ? kSelected : kFieldGhost) : kButton);
      c.text(bx + 6, y + kTextDrop, v.choices[i], on ? kTitleBar : ink);
    }
    return;
  }
  case ControlKind::Item:
    field(c, lx, y, kListWidth, v.text, v.enabled);
    c.text(lx + kListWidth - 10, y + kTextDrop, "v", ink);
    return;
  // The text "enveloped" stands in place of a number and so gets no percent sign.
  case ControlKind::Percent:
    field(c, lx, y, kFieldWidth, v.text == "enveloped" ? v.text : v.text + " %",
          v.enabled);
    return;
  default:
    field(c, lx, y, kFieldWidth, v.text, v.enabled);
  }
}

// A frame around each run of controls of one form group.
void drawGroups(Canvas &c, const PanelView &view, int ox, int oy, int width) {
  // Only neighbours in the list form a run: groups A, A, B, A give three frames. The inner loop
  // starts at i itself, so j ends at least one further and the outer loop advances.
  for (size_t i = 0; i < view.controls.size();) {
    size_t j = i;
    while (j < view.controls.size() &&
           view.controls[j].group == view.controls[i].group)
      ++j;
    if (!view.controls[i].group.empty()) {
      const int top = oy + view.controls[i].y - 3;
      // Taken from the last control of the run, so the frame fits when controls are listed from
      // top to bottom.
      const int bottom = oy + view.controls[j - 1].y + 23;
      c.frame(ox - 5, top, width + 10 - kPad, bottom - top, kFrame);
    }
    i = j;
  }
}

} // namespace

// Spans touch each other and are relative to the panel's 0,0. With x 10, a label 40 wide and item
// texts 20 and 30 wide, they are 52 to 86 and 86 to 130.
std::vector<std::pair<int, int>> choiceItemSpans(const ControlView &v) {
  std::vector<std::pair<int, int>> spans;
  int bx = v.x + Canvas::textWidth(v.label) + 2;
  for (const std::string &item : v.choices) {
    const int w = Canvas::textWidth(item) + 14;
    spans.emplace_back(bx, bx + w);
    bx += w;
  }
  return spans;
}

int choiceItemAt(const ControlView &v, int x) {
  const std::vector<std::pair<int, int>> spans = choiceItemSpans(v);
  for (size_t i = 0; i < spans.size(); ++i)
    if (x >= spans[i].first && x < spans[i].second)
      return int(i);
  return -1;
}

// Without tabs the origin is 10,30; a tab row adds 24 and makes it 10,54. drawPanel computes the
// same tab height for the full image, so the two must change together.
PanelOrigin panelOrigin(const PanelView &view) {
  const int tabs = view.tabs.empty() ? 0 : kTabHeight + 4;
  return {kPad, kTitleHeight + tabs + kPad};
}

PanelDrawing drawPanel(const PanelView &view, int scale) {
  const int tabs = view.tabs.empty() ? 0 : kTabHeight + 4;
  int bodyW = view.width, bodyH = view.height;
  // The stated size is a minimum: controls that reach past it widen or lengthen the body, with 40
  // spare pixels on the right.
  for (const ControlView &v : view.controls) {
    bodyW = std::max(bodyW, v.x + v.width + 40);
    bodyH = std::max(bodyH, v.y + v.height);
  }
  const int W = bodyW + 2 * kPad;
  // A body 100 high without tabs gives 20 + 0 + 10 + 100 + 10 + 30 = 170.
  const int H = kTitleHeight + tabs + kPad + bodyH + kPad + kButtonBar;
  Canvas c(W, H, std::max(scale, 1));
  c.fill(0, 0, W, H, kBackground);
  c.fill(0, 0, W, kTitleHeight, kTitleBar);
  c.text(kPad, 6, view.title, kText);

  int tx = kPad;
  for (size_t i = 0; i < view.tabs.size(); ++i) {
    const int w = Canvas::textWidth(view.tabs[i]) + 20;
    const bool shown = int(i) == view.currentTab;
    c.fill(tx, kTitleHeight + 4, w - 2, kTabHeight, shown ? kButton : kField);
    c.text(tx + 10, kTitleHeight + 10, view.tabs[i],
           shown ? kText : kTextGhost);
    tx += w;
  }
  if (!view.tabs.empty())
    c.fill(kPad, kTitleHeight + 4 + kTabHeight, W - 2 * kPad, 1, kButton);

  const auto [ox, oy] = panelOrigin(view);
  drawGroups(c, view, ox, oy, bodyW);
  for (const ControlView &v : view.controls)
    drawControl(c, v, ox, oy);

  const int by = H - kButtonBar + 5;
  int bx = W - kPad;
  // Laid out from the right edge leftwards, so Cancel comes first and ends up rightmost; without
  // it OK takes that place.
  for (const char *name : {"Cancel", "OK"}) {
    if (std::string(name) == "Cancel" && !view.cancelButton)
      continue;
    const int w = Canvas::textWidth(name) + 24;
    bx -= w;
    c.fill(bx, by, w, 20, kButton);
    c.text(bx + 12, by + 6, name, kText);
    bx -= 6;
  }
  return std::move(c).finish();
}

void writePanelPng(const std::string &path, const PanelView &view, int scale) {
  const PanelDrawing d = drawPanel(view, scale);
  writePng(path, d.width, d.height, d.rgba);
}

} // namespace umbrafold::host
