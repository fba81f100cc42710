// Handler and interface structures that activations fill.
#pragma once

#include "hostapi/access.h"
#include "hostapi/io.h"
#include "hostapi/types.h"

extern "C" {

typedef struct st_LWInstanceFuncs {
  void *priv; // left as the host set it
  LWInstance (*create)(void *priv, void *context, LWError *error);
  void (*destroy)(LWInstance);
  LWError (*copy)(LWInstance to, LWInstance from);
  LWError (*load)(LWInstance, const LWLoadState *);
  LWError (*save)(LWInstance, const LWSaveState *);
  const char *(*descln)(LWInstance);
} LWInstanceFuncs;

typedef struct st_LWItemFuncs {
  const LWItemID *(*useItems)(LWInstance);
  // ids: pairs of old and new IDs, ended by a null old ID
  void (*changeID)(LWInstance, const LWItemID *ids);
} LWItemFuncs;

typedef struct st_LWRenderFuncs {
  LWError (*init)(LWInstance, int mode);
  void (*cleanup)(LWInstance);
  LWError (*newTime)(LWInstance, LWFrame, LWTime);
} LWRenderFuncs;

#define LWINIT_PREVIEW 0
#define LWINIT_RENDER 1

typedef struct st_LWShaderHandler {
  LWInstanceFuncs *inst;
  LWItemFuncs *item; // may be null: no item slots
  LWRenderFuncs *rend;
  void (*evaluate)(LWInstance, LWShaderAccess *);
  unsigned int (*flags)(LWInstance);
} LWShaderHandler;

typedef struct st_LWPixelFilterHandler {
  LWInstanceFuncs *inst;
  LWItemFuncs *item; // may be null: no item slots
  LWRenderFuncs *rend;
  void (*process)(LWInstance, const LWPixelAccess *);
  unsigned int (*flags)(LWInstance);
} LWPixelFilterHandler;

// Filled by the interface activations.
typedef struct st_LWInterface {
  LWInstance inst;
  LWXPanelID panel;
  LWError (*options)(LWInstance);
  LWError (*command)(LWInstance, const char *);
} LWInterface;

typedef struct st_LWLayoutGeneric {
  // Runs one Layout command; nonzero when the host accepted it.
  int (*evaluate)(void *data, const char *command);
  void *data;
  // Runs one Layout command and returns its result text.
  const char *(*commandArguments)(void *data, const char *command);
} LWLayoutGeneric;

} // extern "C"
