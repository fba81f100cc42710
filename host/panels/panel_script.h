// Scripts of user actions that headless panels play when they open: what a
// test or the command line gives instead of a person at the panel.
//
//   set LABEL=VALUE   sets a control, named by its label (letter case,
//                     blanks, the closing colon and a unit in brackets
//                     aside): a number, on or
//                     off, a choice's item name or index, a listed item's
//                     name; percentages in percent
//   pick NAME         picks the named item in the panel's item list
//   click X,Y         presses and releases the mouse button at X,Y (panel
//                     pixels, as the drawing shows them): the control
//                     there takes it as a person's click (a switch flips,
//                     a choice picks the item under it); elsewhere the
//                     panel's own mouse handling gets it, with a note,
//                     when the panel traps the mouse; else it is refused
//                     with the controls' places
//   dclick X,Y        two clicks there at once
//   move X,Y          moves the mouse there (noted); refused on a panel
//                     that does not follow the mouse
//   keydown KEY       presses KEY (ctrl, shift, alt, a character, or a key
//   keyup KEY         code such as 0x1061) and releases it; key KEY does
//   key KEY           both
//   wait MS           lets MS milliseconds pass on the host's clock
//   tab NAME          shows a form's tab
//   ok, cancel        closes the panel, confirmed or cancelled
//
// A script that ends without ok or cancel confirms the panel. A control
// that is greyed out (ghosted) refuses any value, as it does a person.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace umbrafold::host {

// An action that cannot be read, or cannot be done on the panel at hand;
// what() says which and why.
class PanelScriptError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct PanelAction {
  enum class Kind {
    Set,
    Pick,
    Click,
    DoubleClick,
    Move,
    KeyDown,
    KeyUp,
    Key,
    Wait,
    Tab,
    Ok,
    Cancel
  };
  Kind kind = Kind::Ok;
  std::string label; // Set: the control; Tab: the tab
  std::string value; // Set: the value; Pick: the item name
  int x = 0, y = 0;
  int key = 0;
  uint32_t milliseconds = 0;
  std::string text; // the action as written, for messages
  // Set: also into a greyed-out control. Setting keys do this: they store
  // a value for when the control is in use, as a scene file may.
  bool evenGreyedOut = false;
};

using PanelScript = std::vector<PanelAction>;

// One action from its text; throws PanelScriptError when it cannot be read.
PanelAction parsePanelAction(std::string_view text);
PanelScript parsePanelScript(const std::vector<std::string> &texts);

// True when label names a control labelled controlLabel: the same text,
// letter case, blanks and a closing colon aside, with or without the unit
// in brackets at its end.
bool labelMatches(std::string_view label, std::string_view controlLabel);

// Values typed for controls; nothing when the text is no such value.
std::optional<double> parseNumberText(std::string_view text);
// A percentage as shown ("50 %") or as a plain number of percent.
std::optional<double> parsePercentText(std::string_view text);
std::optional<int> parseSwitchText(std::string_view text);
// The index of the item named text (letter case aside) or given by index.
std::optional<int> parseChoiceText(std::string_view text,
                                   const std::vector<std::string> &items);
bool sameTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace umbrafold::host
