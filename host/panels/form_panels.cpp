/*
 * Keeps forms that a module describes as data, and shows and changes them without a window. create
 * takes the controls, hint adds labels, choices, groups, tabs and enabling rules, and describe
 * brings the get and set callbacks. The values stay with the module: views and enabling tests read
 * them through get, and script actions report new ones through set, both with the instance from
 * viewInst. showFormPanel plays a script on a form and records the resulting view with the active
 * host. describe and viewInst must therefore come before it.
 */
#include "host/panels/form_panels.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/diagnostics/reader_calls.h"
#include "host/host.h"
#include "host/panels/panel_host.h"
#include "host/panels/tick_clock.h"
#include "host/panels/value_text.h"
#include "host/params/variant_params.h"
#include "host/textures/texture_description.h"

namespace umbrafold::host {

namespace {

constexpr int kRowHeight = 24;
constexpr int kMargin = 8;
constexpr int kCharWidth = 6;
constexpr int kFieldWidth = 100;
// Parameters hold fractions while forms show percent: 0.25 is shown as 25.
constexpr double kPercent = 100.0;
// For this class the get callback yields a parameter handle; for the others it yields a pointer to
// int.
constexpr char kPercentEnv[] = "percent-env";

using Id = unsigned long;

// Holds no value, since that is asked of the module whenever it is needed.
struct FormControl {
  Id id = 0;
  std::string label, className;
  std::string dataName;
  std::vector<std::string> choices;
  std::optional<long> min, max;
};

// Controls and groups are named by the same kind of id: membersOf takes a member for a group when
// groups has its id, and for a control otherwise.
struct FormPanel {
  int type = LWXP_VIEW;
  std::string title;
  std::vector<FormControl> controls;
  std::map<Id, std::vector<Id>> groups; // members: controls or groups
  std::map<Id, std::string> groupLabels;
  std::vector<std::pair<Id, std::vector<Id>>> tabs;    // tab control, pages
  std::vector<std::pair<Id, std::vector<Id>>> enables; // source, targets
  LWXPanelGetFunc *get = nullptr;
  LWXPanelSetFunc *set = nullptr;
  void *inst = nullptr;
  // Pointers kept for the module by setData and handed back by getData; the form neither reads nor
  // frees them.
  std::map<Id, void *> data;
  // Index of the page shown, from 0. It affects the view alone, since a script can set controls on
  // any page.
  size_t currentTab = 0;
};

FormPanel *formOf(LWXPanelID id) { return reinterpret_cast<FormPanel *>(id); }

// Gives the first match if ids repeat. The pointer stays valid for the life of the form, because
// controls are added only in create.
FormControl *controlById(FormPanel &f, Id id) {
  for (FormControl &c : f.controls)
    if (c.id == id)
      return &c;
  return nullptr;
}

// ---- The service -------------------------------------------------------

LWXPanelID create(int type, LWXPanelControl *controls) {
  auto *form = new FormPanel;
  form->type = type;
  // The array ends at an entry whose cid is 0, so no control has the id 0, and applyHint can use
  // it for the form itself. Texts are copied.
  for (const LWXPanelControl *c = controls; c && c->cid; ++c) {
    FormControl &control = form->controls.emplace_back();
    control.id = c->cid;
    control.label = c->label ? c->label : "";
    control.className = c->ctrlclass ? c->ctrlclass : "";
  }
  return reinterpret_cast<LWXPanelID>(form);
}

void destroy(LWXPanelID id) { delete formOf(id); }

std::string textAt(LWXPanelHint word) {
  const char *text = reinterpret_cast<const char *>(word);
  return text ? text : "";
}

void applyHint(FormPanel &f, LWXPanelHint tag,
               const std::vector<LWXPanelHint> &args,
               const std::vector<LWXPanelHint> &list) {
  // An argument that the tag did not bring reads as 0, which the uses below take as an empty text
  // or an empty list.
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : 0; };
  const Id id = arg(0);
  switch (tag) {
  // Id 0 stands for the form's title. An id that no control has is kept as a group label, even if
  // the group itself comes in a later hint.
  case XPTAG_LABEL:
    if (id == 0)
      f.title = textAt(arg(1));
    else if (FormControl *c = controlById(f, id))
      c->label = textAt(arg(1));
    else
      f.groupLabels[id] = textAt(arg(1));
    break;
  case XPTAG_STRLIST:
    // A repeated hint replaces the earlier choices. The array of texts ends at a null pointer.
    if (FormControl *c = controlById(f, id)) {
      c->choices.clear();
      for (const char *const *item =
               reinterpret_cast<const char *const *>(arg(1));
           item && *item; ++item)
        c->choices.emplace_back(*item);
    }
    break;
  case XPTAG_ENABLE:
    // Rules add up: a control that is a target of several rules needs the source of each to be on.
    // A repeated group list, by contrast, replaces the earlier one.
    f.enables.emplace_back(id, list);
    break;
  case XPTAG_MIN:
    if (FormControl *c = controlById(f, id))
      c->min = long(intptr_t(arg(1)));
    break;
  case XPTAG_MAX:
    if (FormControl *c = controlById(f, id))
      c->max = long(intptr_t(arg(1)));
    break;
  case XPTAG_GROUP:
    f.groups[id] = list;
    break;
  case XPTAG_TABS:
    f.tabs.emplace_back(id, list);
    break;
  default:
    break; // a hint this host does not show
  }
}

void hint(LWXPanelID id, unsigned long, const LWXPanelHint *hints) {
  FormPanel *f = formOf(id);
  if (!f || !hints)
    return;
  // The hints are one flat run: a tag, its arguments, then for some tags a list closed by 0. A tag
  // with one argument and a list of three ids takes 1 + 1 + 3 + 1 = 6 entries.
  for (size_t i = 0; hints[i] != XPTAG_NULL;) {
    const LWXPanelHint tag = hints[i++];
    // The count comes from the tag itself, so a hint that applyHint ignores is still stepped over
    // in full and the next tag is found.
    std::vector<LWXPanelHint> args(hints + i, hints + i + XPTAG_ARGCOUNT(tag));
    i += XPTAG_ARGCOUNT(tag);
    std::vector<LWXPanelHint> list;
    if (XPTAG_HASLIST(tag)) {
      while (hints[i] != 0)
        list.push_back(hints[i++]);
      // Steps over the closing 0, which would otherwise be read as the next tag.
      ++i;
    }
    applyHint(*f, tag, args, list);
  }
}

void describe(LWXPanelID id, LWXPanelDataDesc *data, LWXPanelGetFunc *get,
              LWXPanelSetFunc *set) {
  FormPanel *f = formOf(id);
  if (!f)
    return;
  // Either callback may be null: without get, values read as 0, and without set, no call is made
  // for a new value.
  f->get = get;
  f->set = set;
  // The descriptions end at a vid of 0, and one whose id no control has is passed over.
  for (const LWXPanelDataDesc *d = data; d && d->vid; ++d)
    if (FormControl *c = controlById(*f, d->vid))
      c->dataName = d->name ? d->name : "";
}

void viewInst(LWXPanelID id, void *inst) {
  if (FormPanel *f = formOf(id))
    f->inst = inst;
}

void setData(LWXPanelID id, unsigned long cid, void *data) {
  if (FormPanel *f = formOf(id))
    f->data[cid] = data;
}

void *getData(LWXPanelID id, unsigned long cid) {
  FormPanel *f = formOf(id);
  if (!f)
    return nullptr;
  auto it = f->data.find(cid);
  // Looked up with find, so that asking for an id without data gives null and adds no entry.
  return it == f->data.end() ? nullptr : it->second;
}

// Like open below, this only reports that there is a form. The script is played and the view
// recorded in showFormPanel.
int post(LWXPanelID id) { return formOf(id) ? 1 : 0; }
int open(LWXPanelID id) { return formOf(id) ? 1 : 0; }

// ---- Values ------------------------------------------------------------

VariantParam *parameterOf(const FormPanel &f, const FormControl &c) {
  // The class is tested before the cast, because what get returns for another class is no
  // parameter handle.
  if (!f.get || c.className != kPercentEnv)
    return nullptr;
  return parmFromHandle(static_cast<LWVParmID>(f.get(f.inst, c.id)));
}

// The value as the form shows it: percent-env in percent.
double valueOf(const FormPanel &f, const FormControl &c) {
  if (c.className == kPercentEnv) {
    const VariantParam *p = parameterOf(f, c);
    // The first component stands for all three, as setValue writes them alike.
    return p ? p->value[0] * kPercent : 0.0;
  }
  const int *value =
      f.get ? static_cast<const int *>(f.get(f.inst, c.id)) : nullptr;
  // A missing value reads as 0, which also greys out the controls that this one enables.
  return value ? *value : 0;
}

bool enabled(const FormPanel &f, const FormControl &c, int depth = 0) {
  // Ends rules that lead round in a circle: if all their sources are on, nothing else would stop
  // the recursion. Past nine levels the answer is yes.
  if (depth > 8)
    return true;
  for (const auto &[source, targets] : f.enables) {
    if (std::find(targets.begin(), targets.end(), c.id) == targets.end())
      continue;
    const FormControl *s = controlById(const_cast<FormPanel &>(f), source);
    // A source must itself be enabled as well as nonzero, so turning off the head of a chain greys
    // out everything behind it. A source id that no control has sets no condition.
    if (s && (!enabled(f, *s, depth + 1) || valueOf(f, *s) == 0))
      return false;
  }
  return true;
}

ControlKind kindOf(const FormControl &c) {
  if (c.className == kPercentEnv)
    return ControlKind::Percent;
  if (c.className == "iBoolean")
    return ControlKind::Switch;
  if (c.className == "iChoice")
    return ControlKind::Choice;
  if (c.className == "integer")
    return ControlKind::Integer;
  // Other classes are shown as a plain number, and setValue takes a whole number for them.
  return ControlKind::Other;
}

// The controls of a group, through nested groups, in order.
void membersOf(const FormPanel &f, Id group, std::string groupName,
               std::vector<std::pair<Id, std::string>> &out, int depth = 0) {
  auto it = f.groups.find(group);
  // An unknown group adds nothing, and the depth limit ends groups that contain each other.
  if (it == f.groups.end() || depth > 8)
    return;
  for (Id member : it->second) {
    // A nested group passes its own id on as the name: controls in group 12 inside a page come out
    // with "12", those directly on the page with the name the caller gave.
    if (f.groups.count(member))
      membersOf(f, member, std::to_string(member), out, depth + 1);
    else
      out.emplace_back(member, groupName);
  }
}

ControlView viewOf(const FormPanel &f, const FormControl &c) {
  ControlView v;
  v.kind = kindOf(c);
  v.label = c.label;
  v.dataName = c.dataName;
  v.enabled = enabled(f, c);
  v.number = valueOf(f, c);
  v.choices = c.choices;
  v.height = kRowHeight - 4;
  v.width = kFieldWidth;
  switch (v.kind) {
  case ControlKind::Switch:
    v.text = switchText(int(v.number));
    break;
  case ControlKind::Choice:
    v.text = choiceText(int(v.number), c.choices);
    break;
  case ControlKind::Percent: {
    const VariantParam *p = parameterOf(f, c);
    // An envelope is shown as a word in place of a number, while v.number keeps the parameter's
    // plain value.
    v.text =
        p && (p->state() & LWVPSF_ENV) ? "enveloped" : numberText(v.number);
    if (p && (p->state() & LWVPSF_TEX) && p->texture) {
      Host *host = Host::active();
      v.texture =
          describeTexture(*p->texture, host ? &host->images() : nullptr);
    }
    break;
  }
  default:
    v.text = numberText(v.number);
  }
  return v;
}

// ---- Script ------------------------------------------------------------

FormControl &controlLabelled(FormPanel &f, const PanelAction &a) {
  std::string labels;
  for (FormControl &c : f.controls) {
    // The label goes through labelMatches, the data name must be equal. Controls on pages not
    // shown are searched too, so a Set needs no Tab before it.
    if (labelMatches(a.label, c.label) || a.label == c.dataName)
      return c;
    labels += (labels.empty() ? "\"" : ", \"") + c.label + "\"";
  }
  throw PanelScriptError("panel action \"" + a.text +
                         "\": the form has no control \"" + a.label +
                         "\" (it has: " + labels + ")");
}

void setValue(FormPanel &f, FormControl &c, const PanelAction &a) {
  // Always throws, so the dereferences after the checks below are reached only with a value.
  auto bad = [&](const char *expected) {
    throw PanelScriptError("panel action \"" + a.text + "\": \"" + a.value +
                           "\" is not " + expected);
  };
  // Worked out from the module's values at this moment, so an earlier action in the script that
  // turned on a source opens this control.
  if (!enabled(f, c) && !a.evenGreyedOut)
    throw PanelScriptError("panel action \"" + a.text + "\": \"" + c.label +
                           "\" is greyed out and takes no input now");
  if (c.className == kPercentEnv) {
    const std::optional<double> percent = parsePercentText(a.value);
    if (!percent)
      bad("a number");
    VariantParam *p = parameterOf(f, c);
    Host *host = Host::active();
    if (!p || !host)
      bad("a value this form can take now");
    // A typed value would turn a texture off with no sign of it: refused,
    // saying where the texture is changed instead.
    if ((p->state() & LWVPSF_TEX) && p->texture) {
      // Trims the end of the label for the message: "Diffuse: " becomes "Diffuse".
      const size_t end = c.label.find_last_not_of(" :");
      const std::string label = c.label.substr(0, end + 1); // npos + 1: 0
      throw PanelScriptError(
          "panel action \"" + a.text + "\": \"" + label + "\" is textured (" +
          describeTexture(*p->texture, &host->images()) +
          "), and a value typed in would turn its texture off: change the "
          "texture in the Texture block of the shader in the scene file, or "
          "take that block out for a plain value");
    }
    // A typed value replaces an envelope, as typing into the field does.
    host->variantParams().setState(*p, 0);
    // A percent of 25 becomes 0.25 in all three components, and valueOf turns it back into 25.
    const double fraction = *percent / kPercent;
    p->value = {fraction, fraction, fraction};
    // The parameter already holds the new value at this point; set is called so that the module
    // learns of the change.
    if (f.set)
      f.set(f.inst, c.id, p);
    return;
  }
  std::optional<int> v;
  if (c.className == "iBoolean")
    v = parseSwitchText(a.value);
  else if (c.className == "iChoice")
    v = parseChoiceText(a.value, c.choices);
  else
    v = parseIntegerText(a.value);
  if (!v)
    bad(c.className == "iBoolean"  ? "on or off"
        : c.className == "iChoice" ? "one of the control's items"
                                   : "a whole number");
  // Limits are shown to the user; the form's own set callback keeps its
  // values within them.
  int value = *v;
  // set gets the address of a local variable, so the module has to read the value during the call.
  if (f.set)
    f.set(f.inst, c.id, &value);
}

void showTab(FormPanel &f, const PanelAction &a) {
  for (const auto &[tab, pages] : f.tabs)
    for (size_t i = 0; i < pages.size(); ++i) {
      auto label = f.groupLabels.find(pages[i]);
      // A page without a label cannot be chosen by a script, although a view lists it under its
      // id. The first match wins.
      if (label != f.groupLabels.end() &&
          sameTextIgnoringCase(label->second, a.label)) {
        f.currentTab = i;
        return;
      }
    }
  throw PanelScriptError("panel action \"" + a.text +
                         "\": the form has no tab \"" + a.label + "\"");
}

bool play(FormPanel &f, const PanelScript &script) {
  countReaderCall(ReaderCall::FormPanelScript);
  using K = PanelAction::Kind;
  for (const PanelAction &a : script) {
    switch (a.kind) {
    case K::Set:
      setValue(f, controlLabelled(f, a), a);
      break;
    case K::Tab:
      showTab(f, a);
      break;
    case K::Wait:
      advanceHostTicks(a.milliseconds);
      break;
    case K::Ok:
      return true;
    // Ends the script unconfirmed, but values already handed to the module stay as they are;
    // nothing is put back.
    case K::Cancel:
      return false;
    case K::Pick:
      throw PanelScriptError("panel action \"" + a.text +
                             "\": the form has no item list");
    default: // mouse and keys
      throw PanelScriptError(
          "panel action \"" + a.text +
          "\": a form takes no clicks, keys or mouse moves here; set its "
          "controls by label (set LABEL=VALUE) and show tabs with tab NAME");
    }
  }
  // Running out of actions confirms the form, just as Ok does.
  return true;
}

} // namespace

PanelView viewOfFormPanel(LWXPanelID id) {
  PanelView view;
  const FormPanel *f = formOf(id);
  if (!f)
    return view;
  view.title = f->title;
  // Controls on no tab page, then those of the tab shown.
  std::vector<std::pair<Id, std::string>> shown, onPages;
  for (const auto &[tab, pages] : f->tabs)
    for (size_t i = 0; i < pages.size(); ++i) {
      auto label = f->groupLabels.find(pages[i]);
      // Only the first tab control supplies the view's tabs, with the id as text for a page that
      // has no label.
      if (tab == f->tabs.front().first)
        view.tabs.push_back(label == f->groupLabels.end()
                                ? std::to_string(pages[i])
                                : label->second);
      std::vector<std::pair<Id, std::string>> members;
      membersOf(*f, pages[i], "", members);
      // Gathered for every page, shown or not, so that the loop over the controls can tell which
      // of them are on no page.
      onPages.insert(onPages.end(), members.begin(), members.end());
      if (tab == f->tabs.front().first && i == f->currentTab)
        shown.insert(shown.end(), members.begin(), members.end());
    }
  std::vector<std::pair<Id, std::string>> rows;
  for (const FormControl &c : f->controls)
    if (std::none_of(onPages.begin(), onPages.end(),
                     [&](auto &m) { return m.first == c.id; }))
      rows.emplace_back(c.id, "");
  rows.insert(rows.end(), shown.begin(), shown.end());
  if (!view.tabs.empty())
    view.currentTab = int(f->currentTab);

  int labelColumn = 0;
  // Measured over all controls, not just those shown, so the columns stay in place when another
  // page is chosen.
  for (const FormControl &c : f->controls)
    labelColumn = std::max(labelColumn, int(c.label.size()) * kCharWidth);
  int y = 0;
  for (const auto &[id, group] : rows) {
    const FormControl *c = controlById(const_cast<FormPanel &>(*f), id);
    // Groups may name ids that no control has. Those take up no row, since y moves on only further
    // down.
    if (!c)
      continue;
    ControlView v = viewOf(*f, *c);
    v.group = group;
    // With a longest label of ten letters the column is 60 pixels: a four-letter label starts at 8
    // + 60 - 24 = 44 and its text ends at 68, while a box starts at 8 + 60 + 4 = 72.
    const bool box = c->className == "iBoolean";
    // Fields line up after the longest label; a box carries its label.
    v.x = kMargin + (box ? labelColumn + 4
                         : labelColumn - int(c->label.size()) * kCharWidth);
    if (box)
      v.width = int(c->label.size()) * kCharWidth + 24;
    v.y = y;
    y += kRowHeight;
    view.controls.push_back(std::move(v));
  }
  // A label column of 60 gives a width of 24 + 60 + 200 = 284, and three rows give a height of 3 *
  // 24 + 8 = 80.
  view.width = kMargin * 3 + labelColumn + kFieldWidth * 2;
  view.height = y + kMargin;
  return view;
}

bool showFormPanel(LWXPanelID id, const PanelScript &script) {
  FormPanel *f = formOf(id);
  PanelHost *host = activePanelHost();
  if (!f || !host)
    return false;
  PanelView view;
  try {
    view.confirmed = play(*f, script);
  } catch (...) {
    // Actions before the failing one have already changed the module's values, so the form is
    // recorded as it stands before the error goes on.
    host->panelShown(viewOfFormPanel(id));
    throw;
  }
  // Saved first, because the view is rebuilt from the form on the next line and the form does not
  // know the outcome.
  const bool confirmed = view.confirmed;
  view = viewOfFormPanel(id);
  view.confirmed = confirmed;
  host->panelShown(view);
  return confirmed;
}

LWXPanelFuncs &formPanelService() {
  // One table for the process, built at the first call. The entries are positional and must keep
  // the order of the members of LWXPanelFuncs.
  static LWXPanelFuncs funcs{1,        create,  destroy, hint, describe,
                             viewInst, setData, getData, post, open};
  return funcs;
}

} // namespace umbrafold::host
