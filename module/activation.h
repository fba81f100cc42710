// Activation functions of the module's seven servers.
#pragma once

#include "hostapi/module.h"

namespace umbrafold {

// Gives the host one entry point per server: the descriptor's serverTable pairs each function with
// a server class and name, and a handler and its interface are listed there under the same name.
// The shared signature lets all of them sit in that one table.
int activateShaderHandler(int version, GlobalFunc *global, void *local,
                          void *serverData);
int activateShaderInterface(int version, GlobalFunc *global, void *local,
                            void *serverData);
int activateRenderHandler(int version, GlobalFunc *global, void *local,
                          void *serverData);
int activateRenderInterface(int version, GlobalFunc *global, void *local,
                            void *serverData);
int activateNoiseReductionHandler(int version, GlobalFunc *global, void *local,
                                  void *serverData);
int activateNoiseReductionInterface(int version, GlobalFunc *global,
                                    void *local, void *serverData);
int activateShaderUtil(int version, GlobalFunc *global, void *local,
                       void *serverData);

} // namespace umbrafold
