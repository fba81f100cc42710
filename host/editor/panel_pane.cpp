/*
 * Turns a PanelView into ImGui widgets and a user's change into the text of one panel action,
 * parsed by parsePanelAction. The view is never written to, so a widget goes back to the view's
 * value until a new view arrives. Only half-typed numbers outlast a frame, in typing_ under the
 * control's index, which is why they must be reset when the controls change.
 */
#include "host/editor/panel_pane.h"

#include <imgui.h>

#include <cstdio>

namespace umbrafold::host::editor {

namespace {

// 17 significant digits let any finite double read back exactly: 0.1 is written as
// 0.10000000000000001.
std::string numberText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::optional<PanelAction> actionOf(const std::string &text) {
  return parsePanelAction(text);
}

std::optional<PanelAction> setAction(const ControlView &c,
                                     const std::string &value) {
  return actionOf("set " + c.label + "=" + value);
}

// Combo box over items; the index picked, or -1.
int comboOf(const char *id, const std::string &shown,
            const std::vector<std::string> &items) {
  // Stays -1 while the list is closed or nothing is clicked; clicking the item already shown still
  // returns its index.
  int picked = -1;
  if (ImGui::BeginCombo(id, shown.c_str())) {
    for (size_t i = 0; i < items.size(); ++i)
      if (ImGui::Selectable(items[i].c_str(), items[i] == shown))
        picked = int(i);
    ImGui::EndCombo();
  }
  return picked;
}

} // namespace

std::optional<PanelAction> PanelPane::draw(const PanelView &view) {
  std::optional<PanelAction> result;
  ImGui::TextUnformatted(view.title.c_str());
  if (!view.tabs.empty()) {
    for (size_t i = 0; i < view.tabs.size(); ++i) {
      if (i > 0)
        ImGui::SameLine();
      const bool current = int(i) == view.currentTab;
      if (current)
        ImGui::PushStyleColor(ImGuiCol_Button,
                              ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
      if (ImGui::Button(view.tabs[i].c_str()) && !current)
        result = actionOf("tab " + view.tabs[i]);
      if (current)
        ImGui::PopStyleColor();
    }
  }
  ImGui::Separator();
  std::string group;
  bool firstList = true;
  for (size_t i = 0; i < view.controls.size(); ++i) {
    const ControlView &c = view.controls[i];
    if (c.group != group) {
      group = c.group;
      if (!group.empty()) {
        ImGui::Separator();
        ImGui::TextDisabled("%s", group.c_str());
      }
    }
    // Skipped before PushID and BeginDisabled, so there is nothing to undo for it.
    if (c.kind == ControlKind::Area) {
      ImGui::Separator();
      continue;
    }
    // The index keeps equal labels apart, such as two unlabelled controls that both become
    // "##control".
    ImGui::PushID(int(i));
    ImGui::BeginDisabled(!c.enabled);
    const std::string label = c.label.empty() ? "##control" : c.label;
    switch (c.kind) {
    case ControlKind::Switch: {
      bool on = c.number != 0;
      if (ImGui::Checkbox(label.c_str(), &on))
        result = setAction(c, on ? "on" : "off");
      break;
    }
    case ControlKind::Choice: {
      const int picked = comboOf(label.c_str(), c.text, c.choices);
      // A choice is sent by its index, not its text: the third one gives "set label=2".
      if (picked >= 0)
        result = setAction(c, std::to_string(picked));
      break;
    }
    case ControlKind::Item: {
      const int picked = comboOf(label.c_str(), c.text, c.choices);
      // The first list moves the panel to another item; later lists are ordinary values, set by
      // the item's text.
      if (picked >= 0)
        result = firstList ? actionOf("pick " + c.choices[size_t(picked)])
                           : setAction(c, c.choices[size_t(picked)]);
      firstList = false;
      break;
    }
    case ControlKind::Integer:
    case ControlKind::Number:
    case ControlKind::Percent: {
      // The view still holds the old number during typing, so the typed one takes precedence.
      const auto typed = typing_.find(i);
      double value = typed != typing_.end() ? typed->second : c.number;
      // Percentages are typed in percent, as the panel shows them.
      const char *format = c.kind == ControlKind::Integer ? "%.0f" : "%.6g";
      if (ImGui::InputDouble(label.c_str(), &value, 0, 0, format))
        typing_[i] = value;
      // The change reaches the module when the user lets go of the field.
      if (ImGui::IsItemDeactivatedAfterEdit()) {
        typing_.erase(i);
        result = setAction(c, c.kind == ControlKind::Integer
                                  ? std::to_string(long(value))
                                  : numberText(value));
      }
      break;
    }
    default:
      ImGui::Text("%s %s", c.label.c_str(), c.text.c_str());
    }
    ImGui::EndDisabled();
    ImGui::PopID();
  }
  return result;
}

} // namespace umbrafold::host::editor
