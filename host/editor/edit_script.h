// Scripts of editor actions, one a line, played in the real window by
// `umbrafold edit --script FILE`:
//
//   open TARGET        opens a plug-in's panel in the side pane: Render,
//                      NoiseReduction (Render#2 a second one) or
//                      surface.NAME, as `umbrafold panel` names them
//   do ACTION          a panel action on the open panel, as `umbrafold
//                      panel --do` takes it (set LABEL=VALUE, pick NAME,
//                      click X,Y, tab NAME, ...)
//   close              closes the panel
//   select NAME[,NAME] selects scene items by name (none: clears)
//   frame N            shows frame N
//   show MODE          picture, shadows or light-factor
//   wait               waits until the full frame is done
//   wait tiles N       waits until N tiles of the full frame are done
//   shader-util [apply|remove]
//                      runs the shader utility on the selected objects
//                      (all of them when none is selected), as the Tools
//                      menu and `umbrafold shader-util` do
//   undo, redo         takes back or makes again the last edit
//   save [FILE]        saves the scene, to FILE (save as) or its own file
//
// Blank lines and lines starting with # are skipped.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "host/editor/picture_colors.h"
#include "host/panels/panel_script.h"

namespace umbrafold::host::editor {

// A script that cannot be read, or an action that cannot be done; what()
// names the file and the line.
class EditScriptError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct EditAction {
  enum class Kind {
    Open,
    Do,
    Close,
    Select,
    Frame,
    Show,
    Wait,
    WaitTiles,
    ShaderUtil,
    Undo,
    Redo,
    Save
  };
  Kind kind = Kind::Wait;
  std::string text; // Open: target; Save: file (may be empty); ShaderUtil:
                    // apply or remove
  std::vector<std::string> names;          // Select
  PanelAction panelAction;                 // Do
  long number = 0;                         // Frame, WaitTiles
  PictureMode mode = PictureMode::Picture; // Show
  std::string where;                       // "FILE:LINE", for messages
};

// Reads the script at path; throws EditScriptError naming the line of an
// unknown action or one that cannot be read.
std::vector<EditAction> readEditScript(const std::string &path);
// The same for a script's text, name standing for the file in messages.
std::vector<EditAction> parseEditScript(const std::string &text,
                                        const std::string &name);

} // namespace umbrafold::host::editor
