// The module descriptor: the one symbol the module file exports.
#include "hostapi/module.h"
#include "module/activation.h"

namespace {

constexpr char shaderName[] = "Mav_Umbrafold:Shader";
constexpr char renderName[] = "Mav_Umbrafold:Render";
constexpr char noiseReductionName[] = "Mav_Umbrafold:NoiseReduction";
constexpr char shaderUtilName[] = "Mav_Umbrafold:ShaderUtil";

// A non-null token that points at nothing; the activations ignore it.
void *startup() { return reinterpret_cast<void *>(4); }
void shutdown(void *) {}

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
