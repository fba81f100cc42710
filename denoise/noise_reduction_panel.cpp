// The NoiseReduction filter's modal panel: the filter radius and the two
// error factors. Confirmed values are stored as typed; a cancelled panel
// changes nothing.
#include "denoise/noise_reduction_filter.h"
#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "panels/control_values.h"

namespace umbrafold {

namespace {

constexpr char kTitle[] = "Mav's Penumbrix version 0.34";
constexpr int kOpenFlags = PANF_BLOCKING | PANF_CANCEL | PANF_FRAME;

// Zeroes the descriptor except for its type. Returns null when the control could not be added, and
// then places nothing, so callers must check the result before use.
LWControl *addAt(const LWPanelFuncs &funcs, LWPanelID panel, const char *cls,
                 int type, const char *label, int x, int y) {
  LWPanControlDesc desc{};
  desc.type = type;
  LWControl *ctl = funcs.addControl(panel, cls, &desc, label);
  if (ctl)
    placeControl(ctl, x, y);
  return ctl;
}

} // namespace

int runNoiseReductionPanel(LWInterface *local) {
  GlobalFunc *global = hostServices().global;
  auto *funcs = global ? static_cast<LWPanelFuncs *>(
                             global(LWPANELFUNCS_GLOBAL, GFUSE_TRANSIENT))
                       : nullptr;
  if (!local || !local->inst || !funcs)
    return AFUNC_OK;
  NoiseReductionFilter &filter =
      *static_cast<NoiseReductionFilter *>(local->inst);
  // Set before create(), so that the panel code can reach the host's globals from its first call.
  funcs->globalFun = global;
  LWPanelID panel = funcs->create(kTitle, funcs);
  if (!panel)
    return AFUNC_OK;
  // The rows lie 24 apart, and a longer label starts further left.
  LWControl *radius = addAt(*funcs, panel, "NumControl", LWT_INTEGER,
                            "filtered pixel radius : ", 53, 0);
  LWControl *normal = addAt(*funcs, panel, "FloatControl", LWT_FLOAT,
                            "normal error factor [0-1] : ", 26, 24);
  LWControl *slope = addAt(*funcs, panel, "FloatControl", LWT_FLOAT,
                           "dist-slope error factor [0-1] : ", 8, 48);
  // The panel opens only with all three controls present; otherwise the settings stay as they are
  // and the panel is still destroyed below.
  if (radius && normal && slope) {
    setIntValue(radius, filter.fpix);
    setFloatValue(normal, filter.norm_err);
    setFloatValue(slope, filter.dist_err);
    // The panel is blocking, so the controls hold their final values once open() returns, and zero
    // skips reading them. Nothing is clamped here: a typed radius of -3 is stored as -3, and
    // noiseReductionProcess() raises it to 1.
    if (funcs->open(panel, kOpenFlags)) {
      filter.fpix = intValue(radius);
      filter.norm_err = floatValue(normal);
      filter.dist_err = floatValue(slope);
    }
  }
  // Comes after the values are read, since the controls belong to the panel.
  funcs->destroy(panel);
  return AFUNC_OK;
}

} // namespace umbrafold
