// The edits made in the editor, for undo and redo: each the stored data of
// one plug-in instance before and after, or (for an edit that adds or takes
// away plug-ins) the whole scene file's bytes before and after, kept by the
// host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/editor/stored_data.h"

namespace umbrafold::host::editor {

struct Edit {
  // The plug-in, named as `umbrafold panel` names it (the name outlives
  // the scene being loaded again), and its data; or, with a whole-scene
  // edit, the scene file's bytes.
  std::string target;
  StoredData before, after;
  bool wholeScene = false;
  std::string what; // for the Edit menu: "Render: set light size=0.5"
};

class EditHistory {
public:
  // A new edit drops the edits undone before it.
  void push(Edit edit);
  // The edit to take back (its before is to be restored), or null; moves
  // back by one.
  const Edit *undo();
  // The edit to make again (its after), or null; moves on by one.
  const Edit *redo();
  const Edit *nextUndo() const;
  const Edit *nextRedo() const;

private:
  std::vector<Edit> edits_;
  size_t done_ = 0; // edits_[0, done_) are in effect
};

} // namespace umbrafold::host::editor
