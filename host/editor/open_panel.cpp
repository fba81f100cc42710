/*
 * Each panel opening is one PanelScript handed to EditDocument::play, which returns the view to
 * show next. Both refresh and apply begin with the steps of returnToPlace and afterwards read
 * picked_ and tab_ back from that view, so the next opening starts where this one ended.
 */
#include "host/editor/open_panel.h"

#include <algorithm>

namespace umbrafold::host::editor {

namespace {

PanelAction action(const std::string &text) { return parsePanelAction(text); }

// The item the view's item list shows; empty without a list.
std::string listedItem(const PanelView &view) {
  // Only the first Item control counts, the same one PanelPane turns into a "pick" action.
  // "(none)" becomes empty, so returnToPlace sends no pick for it.
  const auto list = std::find_if(
      view.controls.begin(), view.controls.end(),
      [](const ControlView &c) { return c.kind == ControlKind::Item; });
  return list == view.controls.end() || list->text == "(none)" ? ""
                                                               : list->text;
}

} // namespace

OpenPanel::OpenPanel(EditDocument &document, PanelTarget target)
    : document_(document), target_(std::move(target)) {
  refresh();
}

PanelScript OpenPanel::returnToPlace() const {
  PanelScript script;
  if (!picked_.empty())
    script.push_back(action("pick " + picked_));
  if (!tab_.empty())
    script.push_back(action("tab " + tab_));
  return script;
}

void OpenPanel::refresh() {
  PanelScript script = returnToPlace();
  script.push_back(action("cancel"));
  view_ = document_.play(*target_.instance, script, target_.name + ": opened");
  picked_ = listedItem(view_);
  // With no current tab, tab_ keeps its earlier value.
  if (view_.currentTab >= 0)
    tab_ = view_.tabs[size_t(view_.currentTab)];
}

bool OpenPanel::apply(const PanelAction &change) {
  PanelScript script = returnToPlace();
  script.push_back(change);
  script.push_back(action("ok"));
  bool changed = false;
  view_ = document_.play(*target_.instance, script,
                         target_.name + ": " + change.text, &changed);
  picked_ = listedItem(view_);
  if (view_.currentTab >= 0)
    tab_ = view_.tabs[size_t(view_.currentTab)];
  return changed;
}

} // namespace umbrafold::host::editor
