/*
 * Wraps one host panel in an object and turns the host's plain callbacks into calls on it. The
 * first successful show creates the panel, registers the static functions with this as their data
 * and runs buildControls; those functions cast the data back through frameOf and forward to the
 * frame's handlers. The host holds the raw pointer, so a frame must stay at its address while its
 * panel exists.
 */
#include "panels/panel_frame.h"

#include <cstdlib>

namespace umbrafold {

namespace {
PanelFrame &frameOf(void *data) { return *static_cast<PanelFrame *>(data); }
} // namespace

PanelFrame::PanelFrame(std::string title, void *owner, GlobalFunc *global)
    : title_(std::move(title)), owner_(owner), ticks_(global) {
  if (global)
    funcs_ = static_cast<LWPanelFuncs *>(
        global(LWPANELFUNCS_GLOBAL, GFUSE_TRANSIENT));
  if (funcs_)
    funcs_->globalFun = global;
}

PanelFrame::~PanelFrame() {
  if (panel_) {
    funcs_->close(panel_);
    funcs_->destroy(panel_);
  }
}

int PanelFrame::show(int openFlags) {
  if (!funcs_)
    return 0;
  if (!panel_) {
    // A failed create leaves panel_ null, so the next show tries again.
    panel_ = funcs_->create(title_.c_str(), funcs_);
    if (!panel_)
      return 0;
    funcs_->set(panel_, PAN_USERDATA, this);
    funcs_->set(panel_, PAN_USEROPEN, reinterpret_cast<void *>(userOpen));
    funcs_->set(panel_, PAN_USERCLOSE, reinterpret_cast<void *>(userClose));
    funcs_->set(panel_, PAN_USERACTIVATE,
                reinterpret_cast<void *>(userActivate));
    funcs_->set(panel_, PAN_MOUSEBUTTON,
                reinterpret_cast<void *>(mouseButtonEvent));
    funcs_->set(panel_, PAN_MOUSEMOVE, reinterpret_cast<void *>(mouseMove));
    funcs_->set(panel_, PAN_USERKEYS, reinterpret_cast<void *>(keyDown));
    funcs_->set(panel_, PAN_USERKEYUPS, reinterpret_cast<void *>(keyUp));
    funcs_->set(panel_, PAN_USERDRAW, reinterpret_cast<void *>(userDraw));
    buildControls();
  }
  // Forgets the time of the last press, so one made before closing is not paired with the first
  // after reopening.
  lastTime_ = 0;
  setSize();
  return funcs_->open(panel_, openFlags | kFrameOpenFlags);
}

void PanelFrame::setSize() {
  int w = width, h = height;
  funcs_->set(panel_, PAN_W, &w);
  funcs_->set(panel_, PAN_H, &h);
}

void PanelFrame::attachControl(LWControl *control) {
  if (!control)
    return;
  LWValue v{};
  v.ptr = this;
  // User data goes in before the event function, because controlEvent casts whatever data it
  // receives to a PanelFrame.
  control->set(control, CTL_USERDATA, &v);
  v.ptr = reinterpret_cast<void *>(controlEvent);
  control->set(control, CTL_USEREVENT, &v);
}

LWControl *PanelFrame::addControl(const char *controlClass,
                                  LWPanControlDesc &desc, const char *label) {
  return funcs_->addControl(panel_, controlClass, &desc, label);
}

void PanelFrame::userOpen(LWPanelID, void *data) {
  PanelFrame &f = frameOf(data);
  f.setSize();
  // A key released while the panel was closed may not have reached keyUp, so old held states are
  // dropped.
  for (bool &held : f.keyHeld_)
    held = false;
  f.onOpen();
}

void PanelFrame::userClose(LWPanelID, void *data) { frameOf(data).onClose(); }

void PanelFrame::userActivate(LWPanelID, void *data) {
  frameOf(data).onActivate();
}

void PanelFrame::userDraw(LWPanelID, void *data, int mode) {
  frameOf(data).onDraw(mode);
}

void PanelFrame::mouseButtonEvent(LWPanelID, void *data, int flags, int x,
                                  int y) {
  frameOf(data).mouseButton(flags, x, y);
}

void PanelFrame::mouseButton(int flags, int x, int y) {
  if (!(flags & MOUSE_DOWN)) {
    onMouseUp(x, y, flags);
    return;
  }
  const uint32_t t = ticks_.now();
  // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it gives
  // 32.
  const bool isDouble = std::abs(lastX_ - x) <= kDoubleClickReach &&
                        std::abs(lastY_ - y) <= kDoubleClickReach &&
                        uint32_t(t - lastTime_) < kDoubleClickTicks;
  lastX_ = x;
  lastY_ = y;
  lastTime_ = t;
  // The last argument keeps the upper flag bits but replaces the low byte with 1 for a double
  // press, else 0.
  onMouseDown(x, y, flags, (flags & ~0xFF) | (isDouble ? 1 : 0));
}

void PanelFrame::mouseMove(LWPanelID, void *data, int flags, int x, int y) {
  frameOf(data).onMouseMove(x, y, flags);
}

void PanelFrame::trackKey(int key, bool held) {
  // Bits above the low 16 are ignored, so 0x10041 would match a tracked 0x41.
  for (int i = 0; i < 3; ++i)
    if ((key & 0xFFFF) == kTrackedKeys[i])
      keyHeld_[i] = held;
}

void PanelFrame::keyDown(LWPanelID, void *data, int key) {
  PanelFrame &f = frameOf(data);
  // The held state changes first, so onKeyDown already sees this key as held.
  f.trackKey(key, true);
  f.onKeyDown(key);
}

void PanelFrame::keyUp(LWPanelID, void *data, int key) {
  PanelFrame &f = frameOf(data);
  f.trackKey(key, false);
  f.onKeyUp(key);
}

void PanelFrame::controlEvent(LWControl *control, void *data) {
  frameOf(data).onControlEvent(control);
}

} // namespace umbrafold
