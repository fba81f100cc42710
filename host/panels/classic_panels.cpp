/*
 * Runs a module's modal panels without a window. Through a table of C functions a module creates a
 * panel, adds controls, sets its callbacks and opens it. open is the whole session in one call: it
 * runs the hooks and the first draw, plays the queued script against the stored controls, records
 * a view and runs the close hook. Script actions find a control by label or by place, store a new
 * value and then call the module's event, which can read it back through the control's get. Views
 * and click tests use the same places, worked out afresh from the stored state each time.
 */
#include "host/panels/classic_panels.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "host/diagnostics/reader_calls.h"
#include "host/panels/panel_drawing.h"
#include "host/panels/panel_host.h"
#include "host/panels/tick_clock.h"
#include "host/panels/value_text.h"
#include "host/scene/scene.h"
#include "hostapi/services.h"

namespace umbrafold::host {

namespace {

// Room the host gives a field after its label, pixels.
constexpr int kFieldWidth = 80;
constexpr int kListWidth = 140;
constexpr int kRowHeight = 20;
constexpr int kBoxSize = 14;
constexpr int kMargin = 8;
// Labels are measured at this fixed width per byte, so the places in a view do not depend on a
// font.
constexpr int kCharWidth = 6;

struct ClassicPanel;

// The module holds the address of api, and api.priv leads back here, so a control must not be
// moved or copied once addControl has set it up.
struct ClassicControl {
  LWControl api{}; // what the module holds; api.priv is this control
  ClassicPanel *panel = nullptr;
  std::string className;
  ControlKind kind = ControlKind::Other;
  std::string label;
  std::vector<std::string> items; // a choice's items
  GlobalFunc *itemGlobal = nullptr;
  int itemType = 0;
  int areaWidth = 0, areaHeight = 0;
  int x = 0, y = 0, w = 0, h = 0;
  // Only one of intValue and floatValue is in use, as holdsFloat decides. An item list keeps the
  // picked item's ID in intValue, with 0 for none.
  int intValue = 0;
  double floatValue = 0;
  bool ghosted = false;
  LWCtlEventFunc *event = nullptr;
  void *userData = nullptr;
};

struct ClassicPanel {
  std::string title;
  std::deque<ClassicControl> controls; // stable addresses
  int x = 0, y = 0, w = 0, h = 0;
  // The flags of the latest open, 0 before it. They decide whether the panel traps the mouse and
  // whether its view has a cancel button.
  int openFlags = 0;
  bool isOpen = false;
  void *userData = nullptr;
  LWPanHookFunc *onOpen = nullptr, *onClose = nullptr, *onActivate = nullptr;
  LWPanDrawFunc *onDraw = nullptr;
  LWPanKeyFunc *onKey = nullptr, *onKeyUp = nullptr;
  LWPanMouseFunc *onMouse = nullptr, *onMove = nullptr;
};

// The handle a module holds is the panel's own address, so null stays null, and a handle must not
// be used after destroy.
ClassicPanel *panelOf(LWPanelID id) {
  return reinterpret_cast<ClassicPanel *>(id);
}
// Takes priv to be a ClassicControl without a check, so it must be given only controls made by
// addControl.
ClassicControl *controlOf(LWControl *ctl) {
  return ctl ? static_cast<ClassicControl *>(ctl->priv) : nullptr;
}

// Names must match exactly, case included. addControl refuses a class that comes out as Other, so
// no control of a panel has that kind.
ControlKind kindOf(std::string_view cls) {
  if (cls == "BoolControl")
    return ControlKind::Switch;
  if (cls == "ChoiceControl")
    return ControlKind::Choice;
  if (cls == "NumControl")
    return ControlKind::Integer;
  if (cls == "FloatControl")
    return ControlKind::Number;
  if (cls == "PercentControl")
    return ControlKind::Percent;
  if (cls == "LWListControl")
    return ControlKind::Item;
  if (cls == "AreaControl")
    return ControlKind::Area;
  return ControlKind::Other;
}

// Get, set and the view all ask this, so they agree on which value field and which member of
// LWValue a control uses.
bool holdsFloat(const ClassicControl &c) {
  return c.kind == ControlKind::Number || c.kind == ControlKind::Percent;
}

// The listed items of an item list: (ID, name) through the module's own
// global function, as a real list control reads the scene.
std::vector<std::pair<LWItemID, std::string>>
listedItems(const ClassicControl &c) {
  std::vector<std::pair<LWItemID, std::string>> listed;
  // The item table is asked for at each call and not kept. Without a global function, or when it
  // gives null, the list is simply empty.
  auto *items = c.itemGlobal ? static_cast<LWItemInfo *>(c.itemGlobal(
                                   LWITEMINFO_GLOBAL, GFUSE_TRANSIENT))
                             : nullptr;
  if (!items)
    return listed;
  // Keeps the order in which the module's table hands out the items and ends at the first null ID.
  // Names are copied, and an item without one is listed with an empty name.
  for (LWItemID id = items->first(c.itemType, LWITEM_NULL); id;
       id = items->next(id)) {
    const char *name = items->name(id);
    listed.emplace_back(id, name ? name : "");
  }
  return listed;
}

// ---- Control functions -------------------------------------------------

void controlDraw(LWControl *ctl, int mode) {
  if (ClassicControl *c = controlOf(ctl)) {
    // Nothing is painted here: the two modes only switch the ghosted mark, and any other mode
    // leaves it as it was.
    if (mode == DR_GHOST)
      c->ghosted = true;
    else if (mode == DR_RENDER)
      c->ghosted = false;
  }
}

void controlGet(LWControl *ctl, unsigned tag, LWValue *value) {
  ClassicControl *c = controlOf(ctl);
  if (!c || !value)
    return;
  switch (tag) {
  // Place and size come back as they were last set, 0 before that. The default sizes that viewOf
  // works out are not written back to the control.
  case CTL_X:
    value->intv[0] = c->x;
    break;
  case CTL_Y:
    value->intv[0] = c->y;
    break;
  case CTL_W:
    value->intv[0] = c->w;
    break;
  case CTL_H:
    value->intv[0] = c->h;
    break;
  case CTL_LABEL:
    // The pointer leads into the control's own string, so it holds only until the label is set
    // again or the panel is destroyed.
    value->strv = c->label.c_str();
    break;
  case CTL_USERDATA:
    value->ptr = c->userData;
    break;
  case CTL_VALUE:
    if (holdsFloat(*c))
      value->dblv[0] = c->floatValue;
    else
      value->intv[0] = c->intValue;
    break;
  default:
    break;
  }
}

void controlSet(LWControl *ctl, unsigned tag, LWValue *value) {
  ClassicControl *c = controlOf(ctl);
  if (!c || !value)
    return;
  switch (tag) {
  case CTL_X:
    c->x = value->intv[0];
    break;
  case CTL_Y:
    c->y = value->intv[0];
    break;
  case CTL_W:
    c->w = value->intv[0];
    break;
  case CTL_H:
    c->h = value->intv[0];
    break;
  case CTL_LABEL:
    c->label = value->strv ? value->strv : "";
    break;
  case CTL_USERDATA:
    c->userData = value->ptr;
    break;
  case CTL_USEREVENT:
    c->event = reinterpret_cast<LWCtlEventFunc *>(value->ptr);
    break;
  // Storing a value here calls no event; only script actions do, through userChanged. An event
  // handler can therefore set this or other controls without being called again. The ghosted mark
  // is not looked at either.
  case CTL_VALUE:
    if (holdsFloat(*c))
      c->floatValue = value->dblv[0];
    else
      c->intValue = value->intv[0];
    break;
  default:
    break;
  }
}

// ---- Panel functions ---------------------------------------------------

LWPanelID create(const char *title, void *) {
  auto *panel = new ClassicPanel;
  panel->title = title ? title : "";
  return reinterpret_cast<LWPanelID>(panel);
}

// The controls go with the panel, so the LWControl pointers from addControl end here too. The
// close hook is not run.
void destroy(LWPanelID id) { delete panelOf(id); }

LWControl *addControl(LWPanelID id, const char *cls, LWPanControlDesc *desc,
                      const char *label) {
  ClassicPanel *panel = panelOf(id);
  if (!panel || !cls || !desc)
    return nullptr;
  const ControlKind kind = kindOf(cls);
  if (kind == ControlKind::Other)
    return nullptr; // a class the host does not offer
  // Added only after the refusals above, so a null result leaves the panel unchanged. Growing a
  // deque at its end moves no element, which keeps the api and priv pointers of earlier controls
  // valid.
  ClassicControl &c = panel->controls.emplace_back();
  c.panel = panel;
  c.className = cls;
  c.kind = kind;
  c.label = label ? label : "";
  // The item array ends at a null pointer and its texts are copied, so it need not outlive this
  // call. A null array gives a choice without items.
  if (kind == ControlKind::Choice)
    for (const char *const *item = desc->items; item && *item; ++item)
      c.items.emplace_back(*item);
  if (kind == ControlKind::Item) {
    c.itemGlobal = desc->global;
    c.itemType = desc->itemType;
  }
  if (kind == ControlKind::Area) {
    c.areaWidth = desc->width;
    c.areaHeight = desc->height;
  }
  c.api.draw = controlDraw;
  c.api.get = controlGet;
  c.api.set = controlSet;
  c.api.priv = &c;
  return &c.api;
}

LWControl *nextControl(LWPanelID id, LWControl *after) {
  ClassicPanel *panel = panelOf(id);
  if (!panel || panel->controls.empty())
    return nullptr;
  // A null control starts the walk. The last control, or one that is not in this panel, ends it
  // with null.
  if (!after)
    return &panel->controls.front().api;
  for (size_t i = 0; i + 1 < panel->controls.size(); ++i)
    if (&panel->controls[i].api == after)
      return &panel->controls[i + 1].api;
  return nullptr;
}

void panelSet(LWPanelID id, unsigned tag, void *value) {
  ClassicPanel *p = panelOf(id);
  if (!p)
    return;
  // Numbers arrive as a pointer to int, with null read as 0, while the title, the user data and
  // the callbacks arrive as the value pointer itself.
  auto intAt = [value] { return value ? *static_cast<int *>(value) : 0; };
  switch (tag) {
  case PAN_X:
    p->x = intAt();
    break;
  case PAN_Y:
    p->y = intAt();
    break;
  case PAN_W:
    p->w = intAt();
    break;
  case PAN_H:
    p->h = intAt();
    break;
  case PAN_TITLE:
    p->title = value ? static_cast<const char *>(value) : "";
    break;
  case PAN_USERDATA:
    p->userData = value;
    break;
  case PAN_USEROPEN:
    p->onOpen = reinterpret_cast<LWPanHookFunc *>(value);
    break;
  case PAN_USERCLOSE:
    p->onClose = reinterpret_cast<LWPanHookFunc *>(value);
    break;
  case PAN_USERACTIVATE:
    p->onActivate = reinterpret_cast<LWPanHookFunc *>(value);
    break;
  case PAN_USERDRAW:
    p->onDraw = reinterpret_cast<LWPanDrawFunc *>(value);
    break;
  case PAN_USERKEYS:
    p->onKey = reinterpret_cast<LWPanKeyFunc *>(value);
    break;
  case PAN_USERKEYUPS:
    p->onKeyUp = reinterpret_cast<LWPanKeyFunc *>(value);
    break;
  case PAN_MOUSEBUTTON:
    p->onMouse = reinterpret_cast<LWPanMouseFunc *>(value);
    break;
  case PAN_MOUSEMOVE:
    p->onMove = reinterpret_cast<LWPanMouseFunc *>(value);
    break;
  default:
    break;
  }
}

void panelGet(LWPanelID id, unsigned tag, void *value) {
  ClassicPanel *p = panelOf(id);
  if (!p || !value)
    return;
  // Used for the integer tags. User data is written as a whole pointer, so the caller must pass
  // room for the type its tag calls for. A tag not handled below writes nothing.
  int *out = static_cast<int *>(value);
  switch (tag) {
  case PAN_X:
    *out = p->x;
    break;
  case PAN_Y:
    *out = p->y;
    break;
  case PAN_W:
    *out = p->w;
    break;
  case PAN_H:
    *out = p->h;
    break;
  case PAN_USERDATA:
    *static_cast<void **>(value) = p->userData;
    break;
  default:
    break;
  }
}

void panelDraw(LWPanelID id, int mode) {
  ClassicPanel *p = panelOf(id);
  // A draw asked for while the panel is closed does nothing, so the draw callback runs only within
  // a session.
  if (p && p->isOpen && p->onDraw)
    p->onDraw(id, p->userData, mode);
}

int handle(LWPanelID, int) { return 0; }

// ---- Views -------------------------------------------------------------

int labelWidth(const std::string &label) {
  return int(label.size()) * kCharWidth;
}

ControlView viewOf(const ClassicControl &c) {
  ControlView v;
  v.kind = c.kind;
  v.label = c.label;
  v.x = c.x;
  v.y = c.y;
  v.enabled = !c.ghosted;
  v.number = holdsFloat(c) ? c.floatValue : double(c.intValue);
  // A height of 0 means that none was set, and one row of 20 pixels is used. An area overrides
  // this below with its own height.
  v.height = c.h ? c.h : kRowHeight;
  switch (c.kind) {
  case ControlKind::Switch:
    v.text = switchText(c.intValue);
    // Box, label and a gap of 4: a six-letter label gives 14 + 36 + 4 = 54 pixels, unless the
    // module set a width.
    v.width = c.w ? c.w : kBoxSize + labelWidth(c.label) + 4;
    break;
  case ControlKind::Choice:
    v.choices = c.items;
    v.text = choiceText(c.intValue, c.items);
    // Each item takes a field's width after the label: a four-letter label with three items is 24
    // + 3 * 80 = 264 pixels wide.
    v.width = labelWidth(c.label) + int(c.items.size()) * kFieldWidth;
    break;
  case ControlKind::Item: {
    v.number = double(LWItemID(c.intValue));
    // Stays when the value is 0, and also when the module's list does not contain the stored ID.
    v.text = "(none)";
    for (const auto &[id, name] : listedItems(c)) {
      v.choices.push_back(name);
      if (id == LWItemID(c.intValue))
        v.text = name;
    }
    v.width = labelWidth(c.label) + kListWidth;
    break;
  }
  case ControlKind::Area:
    v.width = c.areaWidth;
    v.height = c.areaHeight;
    break;
  default:
    v.text = numberText(v.number);
    v.width = labelWidth(c.label) + kFieldWidth;
  }
  return v;
}

// ---- Playing a script --------------------------------------------------

ClassicControl &controlLabelled(ClassicPanel &p, const PanelAction &a) {
  std::string labels;
  // The first match in creation order wins when labels repeat. The labels passed over are gathered
  // for the error text alone.
  for (ClassicControl &c : p.controls) {
    if (labelMatches(a.label, c.label))
      return c;
    if (!c.label.empty())
      labels +=
          (labels.empty() ? "" : ", ") + std::string("\"") + c.label + "\"";
  }
  throw PanelScriptError("panel action \"" + a.text + "\": the panel has " +
                         "no control \"" + a.label + "\" (it has: " + labels +
                         ")");
}

void userChanged(ClassicControl &c) {
  // Callers store the new value first, so the handler already reads it through get.
  if (c.event)
    c.event(&c.api, c.userData);
}

// A greyed-out control takes no input.
void requireEnabled(const ClassicControl &c, const PanelAction &a) {
  if (c.ghosted && !a.evenGreyedOut)
    throw PanelScriptError("panel action \"" + a.text + "\": \"" + c.label +
                           "\" is greyed out and takes no input now");
}

void pickItem(ClassicControl &c, const PanelAction &a,
              const std::string &name) {
  // setControl has made this check already, but a Pick action comes here directly.
  requireEnabled(c, a);
  // "#N" names an item by its number within its type, for items that share
  // a name.
  const bool byNumber = name.size() > 1 && name[0] == '#';
  std::string names;
  for (const auto &[id, itemName] : listedItems(c)) {
    // The number is compared as text: "#3" picks the item numbered 3, "#03" matches none, and a
    // lone "#" is taken as a name.
    if (byNumber ? name.substr(1) == std::to_string(Scene::itemNumber(id))
                 : itemName == name) {
      c.intValue = int(id);
      return userChanged(c);
    }
    names += (names.empty() ? "" : ", ") + itemName;
  }
  // Tried after the list, so an item that is really called "(none)" is picked first.
  if (sameTextIgnoringCase(name, "(none)")) {
    c.intValue = 0;
    return userChanged(c);
  }
  throw PanelScriptError("panel action \"" + a.text + "\": the list \"" +
                         c.label + "\" has no item \"" + name + "\" (it has: " +
                         (names.empty() ? "none" : names) + ")");
}

void setControl(ClassicControl &c, const PanelAction &a) {
  requireEnabled(c, a);
  // Always throws, so the code after a failed parse is not reached and the dereferences below have
  // a value.
  auto bad = [&](const char *expected) {
    throw PanelScriptError("panel action \"" + a.text + "\": \"" + a.value +
                           "\" is not " + expected);
  };
  switch (c.kind) {
  case ControlKind::Switch: {
    auto v = parseSwitchText(a.value);
    if (!v)
      bad("on or off");
    c.intValue = *v;
    break;
  }
  case ControlKind::Choice: {
    auto v = parseChoiceText(a.value, c.items);
    if (!v)
      bad("one of the control's items");
    c.intValue = *v;
    break;
  }
  case ControlKind::Integer: {
    auto v = parseIntegerText(a.value);
    if (!v)
      bad("a whole number");
    c.intValue = *v;
    break;
  }
  case ControlKind::Number:
  case ControlKind::Percent: {
    auto v = c.kind == ControlKind::Percent ? parsePercentText(a.value)
                                            : parseNumberText(a.value);
    if (!v)
      bad("a number");
    c.floatValue = *v;
    break;
  }
  case ControlKind::Item:
    // pickItem calls the event itself; returning here keeps the event from being called twice for
    // one action.
    return pickItem(c, a, a.value);
  default:
    bad("a value this control takes");
  }
  userChanged(c);
}

bool trapsMouse(const ClassicPanel &p) {
  return (p.openFlags & PANF_MOUSETRAP) != 0;
}

// The controls' places, for a click that reaches none.
std::string controlPlaces(const ClassicPanel &p) {
  std::string places;
  for (const ClassicControl &c : p.controls) {
    if (c.kind == ControlKind::Area)
      continue;
    const ControlView v = viewOf(c);
    // The corner printed last is inclusive: a control at x 10 with a width of 54 is given as 10 to
    // 63, and 63 is the last x that clickControl accepts.
    places += (places.empty() ? "\"" : ", \"") + c.label + "\" " +
              std::to_string(v.x) + "," + std::to_string(v.y) + " to " +
              std::to_string(v.x + v.width - 1) + "," +
              std::to_string(v.y + v.height - 1);
  }
  return places;
}

// A person's click on a control: a switch flips, a choice picks the item
// under the pointer, a field or list takes the focus (no value changes
// until one is typed or picked). False when no control is there.
bool clickControl(ClassicPanel &p, const PanelAction &a) {
  for (ClassicControl &c : p.controls) {
    const ControlView v = viewOf(c);
    // The first control in creation order that covers the point takes the click. Areas are passed
    // over, so a click on one can still reach the panel's own mouse callback.
    if (c.kind == ControlKind::Area || a.x < v.x || a.x >= v.x + v.width ||
        a.y < v.y || a.y >= v.y + v.height)
      continue;
    // A greyed-out control under the pointer stops the script; the click does not fall through to
    // the mouse callback.
    requireEnabled(c, a);
    if (c.kind == ControlKind::Switch) {
      c.intValue = c.intValue ? 0 : 1;
      userChanged(c);
    } else if (c.kind == ControlKind::Choice) {
      const int item = choiceItemAt(v, a.x);
      // A negative index means that no item lies at that x. The click still counts as taken, but
      // nothing changes and no event is called.
      if (item >= 0) {
        c.intValue = item;
        userChanged(c);
      }
    }
    return true;
  }
  return false;
}

std::string noControlThere(const ClassicPanel &p, const PanelAction &a) {
  return "panel action \"" + a.text +
         "\": no control there (the controls: " + controlPlaces(p) + ")";
}

// A click goes to the control under it; elsewhere to the panel's own mouse
// handling when it traps the mouse (which is noted, since nothing shows of
// it), else it is refused.
void click(ClassicPanel &p, LWPanelID id, const PanelAction &a) {
  if (clickControl(p, a))
    return;
  if (!trapsMouse(p) || !p.onMouse)
    throw PanelScriptError(noControlThere(p, a));
  if (PanelHost *host = activePanelHost())
    host->note(noControlThere(p, a) + "; the panel's mouse handling took it");
  // A press and then a release at the same point, the release marked by the absence of MOUSE_DOWN.
  p.onMouse(id, p.userData, MOUSE_LEFT | MOUSE_DOWN, a.x, a.y);
  p.onMouse(id, p.userData, MOUSE_LEFT, a.x, a.y);
}

// Plays the script; true when the panel is confirmed.
bool play(ClassicPanel &p, LWPanelID id, const PanelScript &script) {
  countReaderCall(ReaderCall::ClassicPanelScript);
  using K = PanelAction::Kind;
  for (const PanelAction &a : script) {
    switch (a.kind) {
    case K::Set:
      setControl(controlLabelled(p, a), a);
      break;
    case K::Pick: {
      // Takes the first item list in creation order; a later one can be reached by its label with
      // a Set action.
      auto list =
          std::find_if(p.controls.begin(), p.controls.end(),
                       [](auto &c) { return c.kind == ControlKind::Item; });
      if (list == p.controls.end())
        throw PanelScriptError("panel action \"" + a.text +
                               "\": the panel has no item list");
      pickItem(*list, a, a.value);
      break;
    }
    case K::Click:
      click(p, id, a);
      break;
    case K::DoubleClick:
      // Two full clicks: a switch flips twice, with an event each time, and ends where it began
      // unless a handler changes it.
      click(p, id, a);
      click(p, id, a);
      break;
    case K::Move:
      if (!trapsMouse(p) || !p.onMove)
        throw PanelScriptError("panel action \"" + a.text +
                               "\": the panel does not follow the mouse");
      if (PanelHost *host = activePanelHost())
        host->note("panel action \"" + a.text +
                   "\": only the panel's mouse handling follows a move; "
                   "no control changes");
      p.onMove(id, p.userData, 0, a.x, a.y);
      break;
    // KeyDown calls onKey alone, Key goes on to onKeyUp as well, and KeyUp joins at that second
    // step. A panel without the callback lets the key pass without an error.
    case K::KeyDown:
    case K::Key:
      if (p.onKey)
        p.onKey(id, p.userData, a.key);
      if (a.kind == K::KeyDown)
        break;
      [[fallthrough]];
    case K::KeyUp:
      if (p.onKeyUp)
        p.onKeyUp(id, p.userData, a.key);
      break;
    case K::Wait:
      advanceHostTicks(a.milliseconds);
      break;
    case K::Tab:
      throw PanelScriptError("panel action \"" + a.text +
                             "\": the panel has no tabs");
    case K::Ok:
      return true;
    case K::Cancel:
      return false;
    }
  }
  // A script that runs out without Ok or Cancel counts as confirmed. Actions after either of those
  // are not played.
  return true;
}

int open(LWPanelID id, int flags) {
  ClassicPanel *p = panelOf(id);
  PanelHost *host = activePanelHost();
  if (!p || !host || p->isOpen)
    return 0;
  // Both are set before the hooks run: panelDraw needs isOpen, and an open of the same panel from
  // inside a callback must find it taken and return 0.
  p->openFlags = flags;
  p->isOpen = true;
  if (p->onOpen)
    p->onOpen(id, p->userData);
  if (p->onActivate)
    p->onActivate(id, p->userData);
  panelDraw(id, DR_RENDER);
  // Taken after the hooks and the first draw, so a panel opened from inside them asks for its
  // script first. Without a script the panel ends unconfirmed.
  const std::optional<PanelScript> script = host->takeScript();
  bool confirmed = false;
  try {
    confirmed = script && play(*p, id, *script);
  } catch (...) {
    // The panel closes as cancelled before the error goes on to the caller
    // of the script; the module is not unwound through.
    host->failScript(std::current_exception());
  }
  // Built before the close hook runs, so the record shows the values as the script left them.
  PanelView view = viewOfClassicPanel(id);
  // A failure held by the host counts even if play returned true here, for example one from
  // another panel that a callback opened.
  view.confirmed = confirmed && !host->scriptFailed();
  host->panelShown(view);
  // Cleared before the hook, so a close called from onClose returns at once instead of running the
  // hook again.
  p->isOpen = false;
  if (p->onClose)
    p->onClose(id, p->userData);
  return view.confirmed ? 1 : 0;
}

void close(LWPanelID id) {
  ClassicPanel *p = panelOf(id);
  if (!p || !p->isOpen)
    return;
  p->isOpen = false;
  if (p->onClose)
    p->onClose(id, p->userData);
}

} // namespace

PanelView viewOfClassicPanel(LWPanelID id) {
  PanelView view;
  const ClassicPanel *p = panelOf(id);
  if (!p)
    return view;
  view.title = p->title;
  view.cancelButton = (p->openFlags & PANF_CANCEL) != 0;
  // The edges start at 0, so a panel with neither controls nor a size of its own measures just the
  // margin, 8 by 8.
  int right = 0, bottom = 0;
  for (const ClassicControl &c : p->controls) {
    view.controls.push_back(viewOf(c));
    right =
        std::max(right, view.controls.back().x + view.controls.back().width);
    bottom =
        std::max(bottom, view.controls.back().y + view.controls.back().height);
  }
  // A size set by the module wins. Otherwise the farthest edge decides: a control at x 10 that is
  // 264 wide gives 274 + 8 = 282.
  view.width = p->w > 0 ? p->w : right + kMargin;
  view.height = p->h > 0 ? p->h : bottom + kMargin;
  return view;
}

LWPanelFuncs &classicPanelService() {
  // Built at the first call and shared by all later ones. The entries are positional and must keep
  // the order of the members of LWPanelFuncs.
  static LWPanelFuncs funcs{create,     destroy,     open,     handle,
                            panelDraw,  close,       panelGet, panelSet,
                            addControl, nextControl, nullptr};
  return funcs;
}

} // namespace umbrafold::host
