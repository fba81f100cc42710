// Reading and writing the values and places of classic panel controls
// through their get and set functions.
#pragma once

#include "hostapi/panels.h"

namespace umbrafold {

inline void placeControl(LWControl *ctl, int x, int y) {
  LWValue v{};
  v.intv[0] = x;
  ctl->set(ctl, CTL_X, &v);
  v.intv[0] = y;
  ctl->set(ctl, CTL_Y, &v);
}

inline void setIntValue(LWControl *ctl, int value) {
  LWValue v{};
  v.intv[0] = value;
  ctl->set(ctl, CTL_VALUE, &v);
}

inline void setFloatValue(LWControl *ctl, double value) {
  LWValue v{};
  v.dblv[0] = value;
  ctl->set(ctl, CTL_VALUE, &v);
}

// Out-values start at zero, so a value the host does not write reads as 0.
inline int intValue(LWControl *ctl) {
  LWValue v{};
  ctl->get(ctl, CTL_VALUE, &v);
  return v.intv[0];
}

inline double floatValue(LWControl *ctl) {
  LWValue v{};
  ctl->get(ctl, CTL_VALUE, &v);
  return v.dblv[0];
}

inline void enableControl(LWControl *ctl, bool enabled) {
  ctl->draw(ctl, enabled ? DR_RENDER : DR_GHOST);
}

} // namespace umbrafold
