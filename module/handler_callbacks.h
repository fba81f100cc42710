// The callbacks each handler server installs, gathered by subsystem so that
// activation can fill any handler table the same way.
#pragma once

#include "hostapi/handler.h"
#include "hostapi/module.h"

namespace umbrafold {

struct HandlerCallbacks {
  // Instance slots
  LWInstance (*create)(void *priv, void *context, LWError *error);
  void (*destroy)(LWInstance);
  LWError (*copy)(LWInstance to, LWInstance from);
  LWError (*load)(LWInstance, const LWLoadState *);
  LWError (*save)(LWInstance, const LWSaveState *);
  const char *(*descln)(LWInstance);
  // Item slots
  const LWItemID *(*useItems)(LWInstance);
  void (*changeID)(LWInstance, const LWItemID *);
  // Render slots
  LWError (*init)(LWInstance, int mode);
  void (*cleanup)(LWInstance);
  LWError (*newTime)(LWInstance, LWFrame, LWTime);
  unsigned int (*flags)(LWInstance);
};

// "Mav_Umbrafold:Shader"
const HandlerCallbacks &shaderCallbacks();
void shaderEvaluate(LWInstance, LWShaderAccess *);

// "Mav_Umbrafold:Render"
const HandlerCallbacks &renderFilterCallbacks();
void renderFilterProcess(LWInstance, const LWPixelAccess *);

// "Mav_Umbrafold:NoiseReduction"
const HandlerCallbacks &noiseReductionCallbacks();
void noiseReductionProcess(LWInstance, const LWPixelAccess *);

// Interface servers: build the editing panel of the host's instance.
int buildShaderInterface(LWInterface *local);
int runRenderFilterPanel(LWInterface *local);
int runNoiseReductionPanel(LWInterface *local);

// "Mav_Umbrafold:ShaderUtil": the command's work after activation.
int runShaderUtility(LWLayoutGeneric *local);

} // namespace umbrafold
