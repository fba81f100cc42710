/*
 * Builds the filter's settings dialog and carries values between its controls and the
 * RenderFilter. One set of per-light controls serves every light, so selected_ and the shown
 * values record whose numbers are on display. showLight fills that set from a list entry and
 * storeLight reads it back; a change of light must store the old entry before the new one is
 * shown.
 */
#include "render/render_panel.h"

#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "panels/control_values.h"

namespace umbrafold {

namespace {

constexpr char kTitle[] = "Mav's Penumbrix version 0.34";
// Opened with the framework's flags added: 0x9D in all.
constexpr int kOpenFlags = PANF_BLOCKING | PANF_FRAME;
// Shown in percent, stored as a fraction. Dividing gives the fraction
// nearest to what was typed (57 % is 0.57, where x 0.01 gives
// 0.5700000000000001).
constexpr double kPercent = 100.0;
constexpr int kSeparatorWidth = 280;

// The position is the value stored in rtype: 0 picks Still, 1 picks Animation; the null ends the
// list.
const char *kSamplingTypes[] = {"Still", "Animation", nullptr};

LWPanControlDesc descriptor(int type) {
  LWPanControlDesc desc{};
  desc.type = type;
  return desc;
}

} // namespace

RenderPanel::RenderPanel(RenderFilter &filter, LWItemID selected,
                         GlobalFunc *global)
    : PanelFrame(kTitle, &filter, global), selected_(selected) {
  width = kWidth;
  height = kHeight;
}

void RenderPanel::buildControls() {
  auto add = [this](const char *cls, LWPanControlDesc desc, const char *label,
                    int x, int y) {
    LWControl *ctl = addControl(cls, desc, label);
    if (ctl)
      placeControl(ctl, x, y);
    return ctl;
  };
  LWPanControlDesc choice = descriptor(LWT_CHOICE);
  choice.items = kSamplingTypes;
  samplingType_ = add("ChoiceControl", choice, "sampling type : ", 8, 0);
  shadowsOnly_ =
      add("BoolControl", descriptor(LWT_BOOLEAN), "render only shadows", 8, 24);
  LWPanControlDesc area = descriptor(LWT_AREA);
  area.width = kSeparatorWidth;
  area.height = 1;
  add("AreaControl", area, "", 8, 48);
  LWPanControlDesc items = descriptor(LWT_LWITEM);
  items.global = hostServices().global;
  items.itemType = LWI_LIGHT;
  lightList_ = add("LWListControl", items, "light : ", 57, 56);
  areaShadow_ =
      add("BoolControl", descriptor(LWT_BOOLEAN), "arealight shadow", 8, 80);
  size_ = add("FloatControl", descriptor(LWT_DISTANCE), "light size [m] : ", 71,
              104);
  level_ = add("NumControl", descriptor(LWT_INTEGER),
               "shadow sampleing level : ", 17, 128);
  LWPanControlDesc percent = descriptor(LWT_PERCENT);
  percent.min = 0;
  percent.max = 100;
  intensity_ = add("PercentControl", percent, "shadow intensity : ", 52, 152);
  decay_ = add("BoolControl", descriptor(LWT_BOOLEAN), "enable decay", 31, 176);
  decayDistance_ = add("FloatControl", descriptor(LWT_DISTANCE),
                       "decay distance [m] : ", 40, 200);
  transparent_ = add("BoolControl", descriptor(LWT_BOOLEAN),
                     "transparent shadow", 31, 224);
  // Beyond the filter's own settings, so below them.
  add("AreaControl", area, "", 8, 248);
  adaptive_ =
      add("BoolControl", descriptor(LWT_BOOLEAN), "adaptive sampling", 8, 256);
  if (!samplingType_ || !shadowsOnly_ || !lightList_ || !areaShadow_ ||
      !size_ || !level_ || !intensity_ || !decay_ || !decayDistance_ ||
      !transparent_ || !adaptive_)
    return; // the host could not make every control: show nothing

  setIntValue(samplingType_, filter().rtype);
  setIntValue(shadowsOnly_, filter().sh_only);
  setIntValue(adaptive_, filter().adaptive);
  setIntValue(lightList_, int(selected_));
  showLight(selected_ ? &findLightSettings(*filter().lights, selected_)
                      : nullptr);
  // These are the three controls onControlEvent reacts to, because they change what else is shown
  // or enabled. The others are only read when a light is stored or the panel closes.
  attachControl(lightList_);
  attachControl(areaShadow_);
  attachControl(decay_);
}

// A null entry shows zeros and cleared boxes, not the defaults of LightSettings, and leaves
// shownLight_ null.
void RenderPanel::showLight(const LightSettings *entry) {
  const LightSettings none{};
  const LightSettings &e = entry ? *entry : none;
  const bool shown = entry != nullptr;
  setIntValue(areaShadow_, shown ? e.areaShadow : 0);
  setFloatValue(size_, shown ? e.size : 0.0);
  setIntValue(level_, shown ? e.samplingLevel : 0);
  shownLight_ = shown ? e.light : LWITEM_NULL;
  shownFraction_ = e.intensity;
  shownPercent_ = shown ? e.intensity * kPercent : 0.0;
  setFloatValue(intensity_, shownPercent_);
  setIntValue(decay_, shown ? e.decay : 0);
  setFloatValue(decayDistance_, shown ? e.decayDistance : 0.0);
  setIntValue(transparent_, shown ? e.transparentShadow : 0);
  applyGhosting();
}

void RenderPanel::storeLight(LightSettings &e) {
  e.areaShadow = intValue(areaShadow_);
  e.size = floatValue(size_);
  e.samplingLevel = intValue(level_);
  // An intensity left as shown keeps its stored fraction exactly: the trip
  // through percent and back may change its last digit.
  const double percent = floatValue(intensity_);
  // Both tests are needed: equal percentages of two lights can come from different fractions. A
  // stored 0.25 shows as 25 and comes back as 0.25 if untouched; typing 40 stores 40 / 100 = 0.4.
  e.intensity = e.light == shownLight_ && percent == shownPercent_
                    ? shownFraction_
                    : percent / kPercent;
  e.decay = intValue(decay_);
  e.decayDistance = floatValue(decayDistance_);
  e.transparentShadow = intValue(transparent_);
}

// areaShadow_ is left out, since ghosting it here would leave no way to switch the area shadow on
// again. The decay distance needs both switches.
void RenderPanel::enableAreaControls(bool areaShadow, bool decay) {
  for (LWControl *ctl : {size_, level_, intensity_, decay_, transparent_})
    enableControl(ctl, areaShadow);
  enableControl(decayDistance_, areaShadow && decay);
}

void RenderPanel::applyGhosting() {
  const LWLightInfo *lights = hostServices().lightInfo;
  // The -1 stands for no light or no light info and matches none of the types below, so all the
  // per-light controls are ghosted.
  const int type = selected_ && lights ? lights->type(selected_) : -1;
  const bool takesAreaShadow =
      type == LWLIGHT_DISTANT || type == LWLIGHT_POINT || type == LWLIGHT_SPOT;
  if (!selected_ || !takesAreaShadow) {
    enableControl(areaShadow_, false);
    enableAreaControls(false, false);
    return;
  }
  enableControl(areaShadow_, true);
  const LightSettings &e = findLightSettings(*filter().lights, selected_);
  enableAreaControls(e.areaShadow != 0, e.decay != 0);
}

void RenderPanel::onControlEvent(LWControl *control) {
  if (control == lightList_) {
    // The list already holds the new light while the other controls still show the old one, so
    // their values go to the entry of selected_ before it moves on.
    if (selected_)
      storeLight(findLightSettings(*filter().lights, selected_));
    selected_ = LWItemID(intValue(lightList_));
    showLight(selected_ ? &findLightSettings(*filter().lights, selected_)
                        : nullptr);
  } else if (control == areaShadow_) {
    // Read from the controls, because these edits are not in the entry yet.
    enableAreaControls(intValue(areaShadow_) != 0, intValue(decay_) != 0);
  } else if (control == decay_) {
    // decay_ is enabled only while the area shadow is on, so its own state is enough here.
    enableControl(decayDistance_, intValue(decay_) != 0);
  }
}

void RenderPanel::onClose() {
  if (!lightList_)
    return;
  // A null id is kept from findLightSettings, which would append an entry for it.
  if (const LWItemID light = LWItemID(intValue(lightList_)))
    storeLight(findLightSettings(*filter().lights, light));
  filter().rtype = intValue(samplingType_);
  filter().sh_only = intValue(shadowsOnly_);
  filter().adaptive = intValue(adaptive_);
}

int runRenderFilterPanel(LWInterface *local) {
  if (!local || !local->inst)
    return AFUNC_OK;
  RenderFilter &filter = *static_cast<RenderFilter *>(local->inst);
  pruneLightSettings(*filter.lights);
  const LWItemInfo *items = hostServices().itemInfo;
  // Without lights or item info this is null, and the panel opens with the per-light controls
  // ghosted.
  const LWItemID first =
      items ? items->first(LWI_LIGHT, LWITEM_NULL) : LWITEM_NULL;
  RenderPanel panel(filter, first, hostServices().global);
  // The panel lives on this stack frame, so show must not return while it is open; PANF_BLOCKING
  // in kOpenFlags sees to that.
  panel.show(kOpenFlags);
  return AFUNC_OK;
}

} // namespace umbrafold
