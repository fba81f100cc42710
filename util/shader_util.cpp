// The shader utility command: applies the area-shadow shader to, or removes
// it from, the surfaces of all or the selected objects.
#include "module/handler_callbacks.h"

namespace umbrafold {

int runShaderUtility(LWLayoutGeneric *) { return AFUNC_OK; }

} // namespace umbrafold
