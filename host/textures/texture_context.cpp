/*
 * Keeps a process-wide list of texture contexts behind one mutex and gives out raw pointers to its
 * entries. The functions that take such a pointer first look for it in the list, under the lock,
 * and read through it once it is found. Destroying clears the callbacks and the alive flag; the
 * object and its inputs stay in the list.
 */
#include "host/textures/texture_context.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace umbrafold::host {

namespace {

struct ContextStore {
  std::mutex mutex;
  std::vector<std::unique_ptr<TextureContext>> contexts;

  bool holds(const TextureContext *c) const {
    return std::any_of(contexts.begin(), contexts.end(),
                       [&](const auto &p) { return p.get() == c; });
  }
};

// Lives as long as the process, never destroyed: modules destroy their
// contexts at shutdown, which may run from other static destructors.
ContextStore &store() {
  static ContextStore *contexts = new ContextStore;
  return *contexts;
}

} // namespace

std::optional<int> TextureContext::find(std::string_view name) const {
  // With inputs A and B, B has index 1 and so number 2; of two equal names the earlier wins.
  for (size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i].name == name)
      return int(i) + 1;
  return std::nullopt;
}

TextureContext *createTextureContext(LWTxtrEvalFunc *evaluate,
                                     LWTxtrTimeFunc *time,
                                     LWTxtrCleanupFunc *cleanup) {
  ContextStore &s = store();
  std::lock_guard lock(s.mutex);
  auto context = std::make_unique<TextureContext>();
  context->evaluate = evaluate;
  context->time = time;
  context->cleanup = cleanup;
  return s.contexts.emplace_back(std::move(context)).get();
}

void addTextureContextInput(TextureContext *context,
                            const LWTxtrParamDesc &input) {
  ContextStore &s = store();
  std::lock_guard lock(s.mutex);
  // holds must come before alive, since a pointer not in the list may not be read.
  if (!context || !s.holds(context) || !context->alive)
    return;
  // A deque does not move its elements when it grows at the end, so desc.name keeps pointing at
  // this input's text.
  TextureContext::Input &added = context->inputs.emplace_back();
  added.name = input.name ? input.name : "";
  added.desc = input;
  // Replaces the caller's pointer, copied with the rest of desc, by one that lasts as long as the
  // input.
  added.desc.name = added.name.c_str();
  added.desc.itemID = LWITEM_NULL;
  added.desc.itemName = nullptr;
}

void destroyTextureContext(TextureContext *context) {
  ContextStore &s = store();
  std::lock_guard lock(s.mutex);
  if (!context || !s.holds(context))
    return;
  context->alive = false;
  context->evaluate = nullptr;
  context->time = nullptr;
  context->cleanup = nullptr;
}

bool textureContextAlive(const TextureContext *context) {
  ContextStore &s = store();
  std::lock_guard lock(s.mutex);
  return context && s.holds(context) && context->alive;
}

} // namespace umbrafold::host
