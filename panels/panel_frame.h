// A small class framework over the host's classic panels: a PanelFrame owns
// one host panel, routes the panel's callbacks to virtual methods, tells
// double clicks from single ones and tracks three held keys.
#pragma once

#include <cstdint>
#include <string>

#include "hostapi/panels.h"
#include "panels/tick_count.h"

namespace umbrafold {

class PanelFrame {
public:
  // Two presses at most this far apart (each axis, pixels) and less than
  // kDoubleClickTicks milliseconds apart make a double click.
  static constexpr int kDoubleClickReach = 2;
  static constexpr uint32_t kDoubleClickTicks = 500;
  // Open flags every panel of the framework is opened with.
  static constexpr int kFrameOpenFlags = 0x98;
  // The keys tracked as held, in the order of heldKey's index.
  static constexpr int kTrackedKeys[3] = {LWDK_CTRL, LWDK_SHIFT, LWDK_ALT};

  // Acquires the panel services through global and gives them global as
  // their own global function.
  PanelFrame(std::string title, void *owner, GlobalFunc *global);
  // Closes and destroys the host panel, if one was made.
  virtual ~PanelFrame();
  PanelFrame(const PanelFrame &) = delete;
  PanelFrame &operator=(const PanelFrame &) = delete;

  // Makes the host panel on first use, then opens it with flags (combined
  // with kFrameOpenFlags); the host's open result. 0 when the host offers
  // no panels.
  int show(int openFlags);

  bool heldKey(int index) const { return keyHeld_[index]; }

protected:
  virtual void onOpen() {}
  virtual void onClose() {}
  virtual void onActivate() {}
  virtual void onDraw(int /*mode*/) {}
  // clickFlags: flags with the low byte 1 for a double click, else 0.
  virtual void onMouseDown(int /*x*/, int /*y*/, int /*flags*/,
                           int /*clickFlags*/) {}
  virtual void onMouseUp(int /*x*/, int /*y*/, int /*flags*/) {}
  virtual void onMouseMove(int /*x*/, int /*y*/, int /*flags*/) {}
  virtual void onKeyDown(int /*key*/) {}
  virtual void onKeyUp(int /*key*/) {}
  virtual void onControlEvent(LWControl * /*control*/) {}
  // Adds the controls; called once, right after the host panel is made.
  virtual void buildControls() {}

  // Sends the control's events to onControlEvent.
  void attachControl(LWControl *control);
  LWControl *addControl(const char *controlClass, LWPanControlDesc &desc,
                        const char *label);

  void *owner() const { return owner_; }
  LWPanelFuncs *funcs() const { return funcs_; }
  LWPanelID panel() const { return panel_; }

  int width = 0, height = 0;

private:
  static void userOpen(LWPanelID, void *frame);
  static void userClose(LWPanelID, void *frame);
  static void userActivate(LWPanelID, void *frame);
  static void userDraw(LWPanelID, void *frame, int mode);
  static void mouseButtonEvent(LWPanelID, void *frame, int flags, int x, int y);
  static void mouseMove(LWPanelID, void *frame, int flags, int x, int y);
  static void keyDown(LWPanelID, void *frame, int key);
  static void keyUp(LWPanelID, void *frame, int key);
  static void controlEvent(LWControl *control, void *frame);

  void setSize();
  void trackKey(int key, bool held);
  void mouseButton(int flags, int x, int y);

  std::string title_;
  void *owner_;
  LWPanelFuncs *funcs_ = nullptr;
  LWPanelID panel_ = nullptr;
  bool keyHeld_[3] = {false, false, false};
  int lastX_ = 0, lastY_ = 0;
  uint32_t lastTime_ = 0;
  TickSource ticks_;
};

} // namespace umbrafold
