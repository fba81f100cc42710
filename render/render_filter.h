// The Render filter's instance: the sampling type, the shadows-only switch,
// adaptive sampling and the per-light area-shadow settings.
#pragma once

#include <memory>

#include "hostapi/handler.h"
#include "render/light_settings.h"

namespace umbrafold {

class RenderFilter {
public:
  static constexpr int kVersion = 272;
  static constexpr int kMaxUsedItems = 511;

  int rtype = 1;   // "sampling type : ": 0 "Still", otherwise "Animation"
  int sh_only = 0; // "render only shadows"
  // Adaptive shadow sampling: no rays where the host shows that nothing
  // lies between a spot and a light's square, the whole pattern elsewhere.
  // Off by default; stored only when on.
  int adaptive = 0;
  std::unique_ptr<LightSettingsList> lights =
      std::make_unique<LightSettingsList>();
  char description[128] = {};
  LWItemID usedItems[kMaxUsedItems + 1] = {};
};

// Instance callbacks.
LWInstance renderFilterCreate(void *priv, void *context, LWError *error);
void renderFilterDestroy(LWInstance);
LWError renderFilterCopy(LWInstance to, LWInstance from);
LWError renderFilterLoad(LWInstance, const LWLoadState *);
LWError renderFilterSave(LWInstance, const LWSaveState *);
const char *renderFilterDescln(LWInstance);
const LWItemID *renderFilterUseItems(LWInstance);
void renderFilterChangeID(LWInstance, const LWItemID *ids);

// Render callbacks.
LWError renderFilterInit(LWInstance, int mode);
void renderFilterCleanup(LWInstance);
LWError renderFilterNewTime(LWInstance, LWFrame, LWTime);
unsigned int renderFilterFlags(LWInstance);

} // namespace umbrafold
