// The module descriptor: the one symbol the module file exports.
#include <atomic>

#include "hostapi/module.h"
#include "module/activation.h"
#include "params/vparam.h"

namespace {

constexpr char shaderName[] = "Mav_Umbrafold:Shader";
constexpr char renderName[] = "Mav_Umbrafold:Render";
constexpr char noiseReductionName[] = "Mav_Umbrafold:NoiseReduction";
constexpr char shaderUtilName[] = "Mav_Umbrafold:ShaderUtil";

// Hosts that load the file more than once share one copy of the module;
// what it made for all of them goes when the last one shuts it down.
std::atomic<int> startups{0};

// A non-null token that points at nothing; the activations ignore it.
void *startup() {
  ++startups;
  return reinterpret_cast<void *>(4);
}
void shutdown(void *) {
  if (--startups <= 0) {
    startups = 0;
    umbrafold::releaseGradientTextureContext();
  }
}

ServerRecord serverTable[] = {
    {LWSHADER_HCLASS, shaderName, umbrafold::activateShaderHandler, nullptr},
    {LWSHADER_ICLASS, shaderName, umbrafold::activateShaderInterface, nullptr},
    {LWPIXELFILTER_HCLASS, renderName, umbrafold::activateRenderHandler,
     nullptr},
    {LWPIXELFILTER_ICLASS, renderName, umbrafold::activateRenderInterface,
     nullptr},
    {LWPIXELFILTER_HCLASS, noiseReductionName,
     umbrafold::activateNoiseReductionHandler, nullptr},
    {LWPIXELFILTER_ICLASS, noiseReductionName,
     umbrafold::activateNoiseReductionInterface, nullptr},
    {LWLAYOUTGENERIC_CLASS, shaderUtilName, umbrafold::activateShaderUtil,
     nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace

extern "C" {
__attribute__((visibility("default"))) extern ModuleDescriptor _mod_descrip;
ModuleDescriptor _mod_descrip = {MOD_SYSSYNC, MOD_SYSVER, MOD_MACHINE,
                                 startup,     shutdown,   serverTable};
}
