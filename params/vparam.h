// Vparam: one host variant parameter owned by the module, a value the user
// may type in, animate with an envelope or drive with a texture. The class
// sets the parameter up in a channel group, answers the host's events for it,
// passes the render time to its texture and stores it in scene files
// together with its envelopes and its texture's layer envelopes and images.
// Its texture can use the module's gradient inputs (gradient_inputs.h).
#pragma once

#include "hostapi/params.h"
#include "params/persistent_value.h"

namespace umbrafold {

class Vparam : public PersistentValue {
public:
  static constexpr int kVersion = 256;

  // Creates the host parameter and sets it up under name in group, with the
  // module's gradient context unless texType is -1; its value starts at 0.
  // Without "LWVParmFuncs 2" the object holds no parameter (parm is null).
  Vparam(const char *name, int envType, int texType, LWChanGroupID group,
         const char *pluginName, void *context);
  ~Vparam() override;
  Vparam(const Vparam &) = delete;
  Vparam &operator=(const Vparam &) = delete;

  // Passes the render time, or the end of rendering, to the texture.
  void newTime(LWTime time, LWFrame frame);
  void cleanup();

  // The "Vparam" block: version, the host's own data, the envelopes, and
  // while the texture is in use its image envelopes and image references.
  void save(const LWSaveState *save) override;
  // Reads a "Vparam" block of version 256; anything else keeps the value.
  void load(const LWLoadState *load) override;

  // The host's event function for the parameter. Always answers 1.
  static int handleEvent(LWVParmID parm, void *userData, int eventCode,
                         void *eventData);

  int envType;
  int texType; // -1: no texture
  LWChanGroupID group;
  void *context; // the owner's host context: the shader's surface, or null
  LWVParmID parm = nullptr; // owned; the owner calls setVal, copy and getVal
};

// The channel group of a new instance: a child of the surface's group when
// context (a surface) is set, else a top-level group. Null without
// "Animation Envelopes".
LWChanGroupID createInstanceChannelGroup(const char *name, void *context);
// Gives the group back when its instance is destroyed, after the instance's
// parameters: left behind, every instance ever made would keep one.
void destroyInstanceChannelGroup(LWChanGroupID group);

// The texture context that offers the module's gradient inputs, shared by
// every Vparam and made on the first call. Null while the host offers no
// "Texture Functions 3" (asked again at the next call).
LWTxtrContextID gradientTextureContext();
// Destroys the shared context, if one was made. Called at module unload.
void releaseGradientTextureContext();

} // namespace umbrafold
