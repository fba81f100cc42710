// The area-shadow shader's settings form: an XPanel view of one instance,
// with the boost, the transparency link and ray tracing on a "Basic" tab
// and the refraction settings on an "Advanced" tab. The host reads and
// writes the settings through the get and set callbacks.
#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "shader/shader_instance.h"

namespace umbrafold {

namespace {

// These numbers tie the tables together: a setting needs the same id in kControls, kData and both
// callbacks. The tab and page ids occur in kHints alone.
enum ControlId : unsigned long {
  kBoost = 0x8001,
  kLinkTr = 0x8002,
  kTraceF = 0x8003,
  kTrType = 0x8004,
  kTrId = 0x8005,
  kTabs = 0x8006,
  kBasicPage = 0x8007,
  kAdvancedPage = 0x8008,
};
constexpr unsigned long kBasicGroup = 2;
constexpr unsigned long kRefractionGroup = 3;

// The entry with id 0 ends the list, so new controls go before it.
LWXPanelControl kControls[] = {{kBoost, "Shadow boost : ", "percent-env"},
                               {kLinkTr, "link to transparency", "iBoolean"},
                               {kTraceF, "raytrace support", "iBoolean"},
                               {kTrType, "Refraction type : ", "iChoice"},
                               {kTrId, "Solid refraction group : ", "integer"},
                               {0, nullptr, nullptr}};

// The on/off and choice settings travel as "integer" here whatever their control looks like, which
// is why setSetting reads an int for each of them.
LWXPanelDataDesc kData[] = {
    {kBoost, "shadow", "percent-env"}, {kLinkTr, "link_tr", "integer"},
    {kTraceF, "trace_f", "integer"},   {kTrType, "tr_type", "integer"},
    {kTrId, "tr_id", "integer"},       {0, nullptr, nullptr}};

// The position in this list is the stored tr_type: 0 is kSurfaceRefraction and 1 is
// kSolidRefraction. Reordering the names would change the meaning of saved settings.
const char *kRefractionTypes[] = {"Surface", "Solid", nullptr};

// Lets kHints carry pointers in the same array as tags and ids. The pointed-to text must outlive
// the panel, as string literals and static arrays do.
LWXPanelHint word(const void *text) {
  return reinterpret_cast<LWXPanelHint>(text);
}

// clang-format off
const LWXPanelHint kHints[] = {
    XPTAG_LABEL, 0, word("Mav's Penumbrix version 0.34 Options"), 0,
    XPTAG_STRLIST, kTrType, word(kRefractionTypes), 0,
    XPTAG_ENABLE, kTraceF, 0, 0, 0, kTrType, kTrId, 0,
    XPTAG_ENABLE, kTrType, 0, 0, 0, kTrId, 0,
    XPTAG_MIN, kTrId, 0,
    XPTAG_MAX, kTrId, 31,
    XPTAG_GROUP, kBasicGroup, kBoost, kLinkTr, kTraceF, 0,
    XPTAG_GROUP, kRefractionGroup, kTrType, kTrId, 0,
    XPTAG_GROUP, kBasicPage, kBasicGroup, 0,
    XPTAG_GROUP, kAdvancedPage, kRefractionGroup, 0,
    XPTAG_LABEL, kBasicPage, word("Basic"), 0,
    XPTAG_LABEL, kAdvancedPage, word("Advanced"), 0,
    XPTAG_TABS, kTabs, kBasicPage, kAdvancedPage, 0,
    XPTAG_NULL};
// clang-format on

void *getSetting(void *inst, unsigned long id) {
  // The results point into the instance, so they hold only while it lives. For the boost it is the
  // host's parameter handle instead, or null if there is none.
  ShaderInstance &s = *static_cast<ShaderInstance *>(inst);
  switch (id) {
  case kBoost:
    return s.shadowBoost ? s.shadowBoost->parm : nullptr;
  case kLinkTr:
    return &s.link_tr;
  case kTraceF:
    return &s.trace_f;
  case kTrType:
    return &s.tr_type;
  case kTrId:
    return &s.tr_id;
  default:
    return nullptr;
  }
}

int setSetting(void *inst, unsigned long id, void *value) {
  ShaderInstance &s = *static_cast<ShaderInstance *>(inst);
  // The boost's value is not an int and must not be read as one. A null value counts as 0, which
  // for kTrType selects "Surface".
  const int v = id == kBoost || !value ? 0 : *static_cast<const int *>(value);
  switch (id) {
  case kBoost: // the control edits the host parameter itself
    return 1;
  case kLinkTr:
    s.link_tr = v;
    return 1;
  case kTraceF:
    s.trace_f = v;
    return 1;
  case kTrType:
    s.tr_type = v;
    return 1;
  case kTrId:
    // Clamped here as well as limited in the form, because the number later indexes the exchange
    // record's groupEtas: 40 is stored as 31, -3 as 0.
    s.tr_id = clampSolidGroup(v);
    return 1;
  default:
    return 0;
  }
}

} // namespace

// The panel keeps the instance's address for its callbacks, so the shader must not be destroyed
// while the panel is in use.
LWXPanelID buildShaderForm(ShaderInstance &shader) {
  LWXPanelFuncs *xpanel = hostServices().xpanel;
  if (!xpanel)
    return nullptr;
  LWXPanelID panel = xpanel->create(LWXP_VIEW, kControls);
  if (!panel)
    return nullptr;
  xpanel->hint(panel, 0, kHints);
  xpanel->describe(panel, kData, getSetting, setSetting);
  xpanel->viewInst(panel, &shader);
  xpanel->setData(panel, 0, &shader);
  return panel;
}

int buildShaderInterface(LWInterface *local) {
  if (!local)
    return AFUNC_OK;
  // Null when there is no instance, or when buildShaderForm could not get a panel; the call still
  // answers AFUNC_OK.
  local->panel =
      local->inst ? buildShaderForm(*static_cast<ShaderInstance *>(local->inst))
                  : nullptr;
  local->options = nullptr;
  local->command = nullptr;
  return AFUNC_OK;
}

} // namespace umbrafold
