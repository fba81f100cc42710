// The Render filter's modal panel: the sampling type, the shadows-only
// switch, the area-shadow settings of the light picked in a light list, and
// below them adaptive sampling. Edits reach the filter when another light
// is picked (the previous light's values) and when the panel closes (the
// current light's and the three global settings), however it is closed.
#pragma once

#include "panels/panel_frame.h"
#include "render/light_settings.h"
#include "render/render_filter.h"

namespace umbrafold {

class RenderPanel : public PanelFrame {
public:
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 272;

  // selected: the light shown first; LWITEM_NULL for none.
  RenderPanel(RenderFilter &filter, LWItemID selected, GlobalFunc *global);
  ~RenderPanel() override = default;

protected:
  void onClose() override;
  void onControlEvent(LWControl *control) override;
  void buildControls() override;

private:
  RenderFilter &filter() const { return *static_cast<RenderFilter *>(owner()); }
  // The seven per-light controls from an entry, and back.
  void showLight(const LightSettings *entry);
  void storeLight(LightSettings &entry);
  // Enables or ghosts the per-light controls for the selected light.
  void applyGhosting();
  void enableAreaControls(bool areaShadow, bool decay);

  LWControl *lightList_ = nullptr;
  LWControl *size_ = nullptr;
  LWControl *level_ = nullptr;
  LWControl *areaShadow_ = nullptr;
  LWControl *samplingType_ = nullptr;
  LWControl *shadowsOnly_ = nullptr;
  LWControl *intensity_ = nullptr;
  LWControl *decay_ = nullptr;
  LWControl *decayDistance_ = nullptr;
  LWControl *transparent_ = nullptr;
  LWControl *adaptive_ = nullptr;
  LWItemID selected_ = LWITEM_NULL;
  // The light whose values the controls show, and its intensity as stored
  // and as shown in percent.
  LWItemID shownLight_ = LWITEM_NULL;
  double shownFraction_ = 0, shownPercent_ = 0;
};

} // namespace umbrafold
