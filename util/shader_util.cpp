// The shader utility command: asks in a small modal panel whether to apply
// the area-shadow shader to, or remove it from, every surface of all or of
// the selected objects, then does it through Layout commands. Shaders it
// adds start with the panel's boost and transparency link.
#include "util/shader_util.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "panels/control_values.h"
#include "shader/shader_apply_defaults.h"
#include "util/layout_command.h"

namespace umbrafold {

namespace {

constexpr char kTitle[] = "Mav's Penumbrix version 0.34";
constexpr char kShaderServer[] = "Mav_Umbrafold:Shader";
constexpr int kOpenFlags = PANF_BLOCKING | PANF_CANCEL | PANF_FRAME;
constexpr int kTargetSelected = 1;
constexpr int kActionApply = 0;
// Dividing gives the fraction nearest to the percentage typed.
constexpr double kPercent = 100.0;
constexpr int kSeparatorWidth = 280;

const char *kTargets[] = {"All", "Selected", nullptr};
const char *kActions[] = {"Apply", "Remove", nullptr};

struct UtilityChoice {
  int target = 0;
  int action = kActionApply;
  double percent = 100.0;
  int link = 1;
};

struct UtilityPanel {
  LWControl *target, *action, *percent, *link;
};

// The five controls; one description record serves them all, so fields a
// control leaves alone keep the values of the control before.
bool addControls(const LWPanelFuncs &funcs, LWPanelID panel, UtilityPanel &ui) {
  LWPanControlDesc desc{};
  auto add = [&](const char *cls, const char *label, int x, int y) {
    LWControl *ctl = funcs.addControl(panel, cls, &desc, label);
    if (ctl)
      placeControl(ctl, x, y);
    return ctl;
  };
  desc.type = LWT_CHOICE;
  desc.items = kTargets;
  desc.vertical = 0;
  ui.target = add("ChoiceControl", "Target object : ", 23, 0);
  desc.items = kActions;
  ui.action = add("ChoiceControl", "Shader action : ", 21, 24);
  desc.type = LWT_AREA;
  desc.width = kSeparatorWidth;
  desc.height = 1;
  const bool separator = add("AreaControl", "", 8, 52) != nullptr;
  desc.type = LWT_PERCENT;
  desc.min = 0;
  desc.max = 100;
  ui.percent = add("PercentControl", "Shadow boost : ", 20, 64);
  desc.type = LWT_BOOLEAN;
  ui.link = add("BoolControl", "link to transparency", 20, 88);
  return ui.target && ui.action && separator && ui.percent && ui.link;
}

// The panel's answer; nothing when it was cancelled.
std::optional<UtilityChoice> askUser() {
  GlobalFunc *global = hostServices().global;
  auto *funcs = global ? static_cast<LWPanelFuncs *>(
                             global(LWPANELFUNCS_GLOBAL, GFUSE_TRANSIENT))
                       : nullptr;
  if (!funcs)
    return std::nullopt;
  funcs->globalFun = global;
  LWPanelID panel = funcs->create(kTitle, funcs);
  if (!panel)
    return std::nullopt;
  UtilityPanel ui{};
  std::optional<UtilityChoice> choice;
  if (addControls(*funcs, panel, ui)) {
    const UtilityChoice initial;
    setIntValue(ui.target, initial.target);
    setIntValue(ui.action, initial.action);
    setFloatValue(ui.percent, initial.percent);
    setIntValue(ui.link, initial.link);
    if (funcs->open(panel, kOpenFlags))
      choice = UtilityChoice{intValue(ui.target), intValue(ui.action),
                             floatValue(ui.percent), intValue(ui.link)};
  }
  funcs->destroy(panel);
  return choice;
}

bool sameIgnoringCase(const std::string &a, const char *b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

// The file names of the selected objects, in selection order.
std::vector<std::string> selectedFiles() {
  const HostServices &h = hostServices();
  std::vector<std::string> files;
  if (!h.interfaceInfo || !h.interfaceInfo->selItems || !h.itemInfo ||
      !h.objectInfo)
    return files;
  for (const LWItemID *item = h.interfaceInfo->selItems; *item; ++item)
    if (h.itemInfo->type(*item) == LWI_OBJECT)
      if (const char *file = h.objectInfo->filename(*item))
        files.emplace_back(file);
  return files;
}

bool listed(const std::vector<std::string> &files, const char *file) {
  for (const std::string &f : files)
    if (sameIgnoringCase(f, file))
      return true;
  return false;
}

// Resets applying however the pass ends.
struct ApplyingScope {
  ApplyingScope() { shaderApplyDefaults().applying.store(true); }
  ~ApplyingScope() { shaderApplyDefaults().applying.store(false); }
};

} // namespace

void runShaderCommandPass(const LWLayoutGeneric &layout, bool apply,
                          const std::vector<std::string> *selection) {
  const HostServices &h = hostServices();
  const LWObjectFuncs *objects = h.objectFuncs;
  const LWSurfaceFuncs *surfaces = h.surfaceFuncs;
  const std::optional<std::string> shaderText =
      shaderCommand(apply, kShaderServer);
  if (!objects || !surfaces || !layout.evaluate || !shaderText)
    return;
  ApplyingScope applying;
  const int count = objects->numObjects();
  for (int i = 0; i < count; ++i) {
    const char *objName = objects->refName(i);
    const char *file = objects->filename(i);
    if (!objName || !file)
      continue;
    if (selection && !listed(*selection, file))
      continue;
    LWSurfaceID *list = surfaces->byObject(file);
    for (LWSurfaceID *s = list; s && *s; ++s) {
      const char *name = surfaces->name(*s);
      if (!name)
        continue;
      // A surface whose command would not fit is left alone: adding the
      // shader after a refused selection would reach the wrong surface.
      const std::optional<std::string> select =
          setSurfaceCommand(name, objName);
      if (!select)
        continue;
      layout.evaluate(layout.data, select->c_str());
      layout.evaluate(layout.data, shaderText->c_str());
    }
  }
}

int runShaderUtility(LWLayoutGeneric *local) {
  const std::optional<UtilityChoice> choice = askUser();
  if (!choice || !local)
    return AFUNC_OK;
  ShaderApplyDefaults &defaults = shaderApplyDefaults();
  defaults.shadowBoost.store(choice->percent / kPercent);
  defaults.linkToTransparency.store(choice->link != 0 ? 1 : 0);
  if (choice->target == kTargetSelected) {
    const std::vector<std::string> files = selectedFiles();
    runShaderCommandPass(*local, choice->action == kActionApply, &files);
  } else {
    runShaderCommandPass(*local, choice->action == kActionApply, nullptr);
  }
  return AFUNC_OK;
}

} // namespace umbrafold
