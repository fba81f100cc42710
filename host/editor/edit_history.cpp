/*
 * Keeps the edits in one list that done_ splits into those in effect and those that can be redone.
 * The pointers returned hold only until the next push().
 */
#include "host/editor/edit_history.h"

namespace umbrafold::host::editor {

void EditHistory::push(Edit edit) {
  // With three edits and one undone, done_ is 2: the third is dropped.
  edits_.resize(done_);
  edits_.push_back(std::move(edit));
  done_ = edits_.size();
}

const Edit *EditHistory::undo() {
  if (done_ == 0)
    return nullptr;
  return &edits_[--done_];
}

const Edit *EditHistory::redo() {
  if (done_ == edits_.size())
    return nullptr;
  return &edits_[done_++];
}

const Edit *EditHistory::nextUndo() const {
  return done_ > 0 ? &edits_[done_ - 1] : nullptr;
}

const Edit *EditHistory::nextRedo() const {
  return done_ < edits_.size() ? &edits_[done_] : nullptr;
}

} // namespace umbrafold::host::editor
