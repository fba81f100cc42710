// Texture contexts: the gradient inputs a module offers to textures, with
// the module's callbacks for an input's value at a spot, its per-frame
// record and that record's cleanup.
//
// Contexts belong to the process, not to one host: a module makes its
// context once and hands it to every parameter of every host it serves.
// A destroyed context stays in memory, unlisted and with its callbacks
// gone, so that a texture still holding it reaches nothing freed.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "hostapi/access.h"
#include "hostapi/params.h"

namespace umbrafold::host {

struct TextureContext {
  struct Input {
    std::string name;
    LWTxtrParamDesc desc{}; // desc.name points into name
  };
  LWTxtrEvalFunc *evaluate = nullptr;
  LWTxtrTimeFunc *time = nullptr;
  LWTxtrCleanupFunc *cleanup = nullptr;
  std::deque<Input> inputs; // in the order added; number = index + 1
  bool alive = true;

  // The number (from 1) of the input of that name; nothing for none.
  std::optional<int> find(std::string_view name) const;
};

// Makes, extends and destroys contexts; safe from any thread.
TextureContext *createTextureContext(LWTxtrEvalFunc *, LWTxtrTimeFunc *,
                                     LWTxtrCleanupFunc *);
void addTextureContextInput(TextureContext *context,
                            const LWTxtrParamDesc &input);
void destroyTextureContext(TextureContext *context);
// Whether context is one made here and not destroyed.
bool textureContextAlive(const TextureContext *context);

inline LWTxtrContextID contextHandle(TextureContext *c) {
  return reinterpret_cast<LWTxtrContextID>(c);
}
inline TextureContext *contextFromHandle(LWTxtrContextID id) {
  return reinterpret_cast<TextureContext *>(id);
}

} // namespace umbrafold::host
