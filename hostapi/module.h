// The module file's descriptor, its server records and activation.
#pragma once

#include "hostapi/types.h"

extern "C" {

#define MOD_SYSSYNC 0x04121994u
#define MOD_SYSVER 3u
#define MOD_MACHINE 0x300u

// Use flag of a service lookup: the table may be used only for now.
#define GFUSE_TRANSIENT 0
#define GFUSE_ACQUIRE 0x80000000
#define GFUSE_RELEASE 0x40000000

// Looks a host service up by name; null when the host has none.
typedef void *GlobalFunc(const char *serviceName, int useFlags);

// Activation results.
#define AFUNC_OK 0
#define AFUNC_BADVERSION 1
#define AFUNC_BADGLOBAL 2
#define AFUNC_BADLOCAL 3
#define AFUNC_BADAPP 4

typedef int ActivateFunc(int version, GlobalFunc *global, void *local,
                         void *serverData);

typedef struct st_ServerRecord {
  const char *className;
  const char *name;
  ActivateFunc *activate;
  void *tagInfo;
} ServerRecord;

typedef struct st_ModuleDescriptor {
  uint32_t sysSync;
  uint32_t sysVersion;
  uint32_t sysMachine;
  void *(*startup)(void);
  void (*shutdown)(void *serverData);
  ServerRecord *serverDefs;
} ModuleDescriptor;

// Server class names and the interface versions they are activated with.
#define LWSHADER_HCLASS "ShaderHandler"
#define LWSHADER_ICLASS "ShaderInterface"
#define LWPIXELFILTER_HCLASS "PixelFilterHandler"
#define LWPIXELFILTER_ICLASS "PixelFilterInterface"
#define LWLAYOUTGENERIC_CLASS "LayoutGeneric"
#define LWSHADER_VERSION 4
#define LWPIXELFILTER_VERSION 4
#define LWINTERFACE_VERSION 4
#define LWLAYOUTGENERIC_VERSION 1

// The exported symbol name of the descriptor.
#define MOD_DESCRIPTOR_SYMBOL "_mod_descrip"

} // extern "C"
