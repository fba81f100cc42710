// The host services of the envelope and texture parameters: variant
// parameters, envelopes, textures and channel info. They are looked up once,
// through the host's global function, the first time any of them is needed.
#pragma once

#include "hostapi/params.h"

namespace umbrafold {

struct ParamServices {
  LWVParmFuncs *vparm = nullptr;       // "LWVParmFuncs 2"
  LWEnvelopeFuncs *envelope = nullptr; // "Animation Envelopes"
  LWTextureFuncs *texture = nullptr;   // "Texture Functions 3"
  LWChannelInfo *channel = nullptr;    // "Channel Info 2"
};

// The services, acquired on the first call made while the host's global
// function is known. Any of them may be null: the host does not offer it.
// Safe to call from render threads.
ParamServices paramServices();

// "Texture Functions 3", asked of the host again for as long as it has none.
// Called outside rendering only.
LWTextureFuncs *textureFunctions();

// Forgets the acquired services, so that the next use asks the host again.
// For a new host in the same process, and for tests; never during rendering.
void resetParamServices();

} // namespace umbrafold
