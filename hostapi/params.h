// Variant parameters, envelopes, channels and textures.
#pragma once

#include "hostapi/access.h"
#include "hostapi/io.h"
#include "hostapi/types.h"

extern "C" {

#define LWVPARMFUNCS_GLOBAL "LWVParmFuncs 2"
#define LWENVELOPEFUNCS_GLOBAL "Animation Envelopes"
#define LWCHANNELINFO_GLOBAL "Channel Info 2"
#define LWTEXTUREFUNCS_GLOBAL "Texture Functions 3"

// Envelope types of a variant parameter.
#define LWVP_FLOAT 0x10
#define LWVP_PERCENT 0x20
#define LWVP_DIST 0x30
#define LWVP_ANGLE 0x40
// Parameter state bits.
#define LWVPSF_ENV (1 << 0)
// The state bits are separate masks: a parameter with both an envelope and a texture has state 1 |
// 2 = 3, so test them with & and not with ==.
#define LWVPSF_TEX (1 << 1)
// Parameter events.
#define LWVPEC_BBOX 2
#define LWVPEC_ENVGROUP 7

// userData is the pointer registered through setup, and eventCode is one of the LWVPEC values.
typedef int LWVP_EventFunc(LWVParmID, void *userData, int eventCode,
                           void *eventData);

typedef struct st_LWVParmFuncs {
  LWVParmID (*create)(int envType, int texType);
  void (*destroy)(LWVParmID);
  // Ties the parameter from create to its channel name, group and texture context. The event
  // function and userData are registered together, so whatever userData points to has to outlive
  // the events.
  void (*setup)(LWVParmID, const char *channelName, LWChanGroupID group,
                LWTxtrContextID gc, LWVP_EventFunc *eventFunc,
                const char *pluginName, void *userData);
  // The destination comes first. Both arguments have the same type, so the compiler won't notice a
  // swap.
  LWError (*copy)(LWVParmID to, LWVParmID from);
  LWError (*load)(LWVParmID, const LWLoadState *);
  LWError (*save)(LWVParmID, const LWSaveState *);
  // Value at a time, at a spot (mp may be null); returns the state bits.
  double (*getVal)(LWVParmID, LWTime, LWMicropol *mp, double *result);
  // Takes an address even for a single number, matching the result pointer of getVal.
  int (*setVal)(LWVParmID, double *value);
  int (*getState)(LWVParmID);
  void (*setState)(LWVParmID, int state);
  void (*editEnv)(LWVParmID);
  void (*editTex)(LWVParmID);
  void (*initMP)(LWMicropol *mp);
  // The [3] is only a hint, since an array parameter is really a pointer: the caller must supply
  // room for three envelope handles itself, whatever the parameter's type.
  void (*getEnv)(LWVParmID, LWEnvelopeID envlist[3]);
  LWTextureID (*getTex)(LWVParmID);
} LWVParmFuncs;

typedef struct st_LWEnvelopeFuncs {
  LWEnvelopeID (*create)(LWChanGroupID, const char *name, int type);
  void (*destroy)(LWEnvelopeID);
  LWChanGroupID (*createGroup)(LWChanGroupID parent, const char *name);
  void (*destroyGroup)(LWChanGroupID);
  LWError (*copy)(LWEnvelopeID to, LWEnvelopeID from);
  LWError (*load)(LWEnvelopeID, const LWLoadState *);
  LWError (*save)(LWEnvelopeID, const LWSaveState *);
  double (*evaluate)(LWEnvelopeID, LWTime);
  int (*edit)(LWChanGroupID, LWEnvelopeID, int flags, void *data);
  int (*envAge)(LWEnvelopeID);
  // The returned key is an opaque handle that means something only together with its envelope,
  // which is why destroyKey wants both.
  void *(*createKey)(LWEnvelopeID, LWTime, double value);
  void (*destroyKey)(LWEnvelopeID, void *key);
} LWEnvelopeFuncs;

typedef struct st_LWChannelInfo {
  // Groups and channels are walked by handing the previous answer back as prev, with the same
  // parent throughout the walk.
  LWChanGroupID (*nextGroup)(LWChanGroupID parent, LWChanGroupID prev);
  LWChannelID (*nextChannel)(LWChanGroupID parent, LWChannelID prev);
  const char *(*groupName)(LWChanGroupID);
  const char *(*channelName)(LWChannelID);
  LWChanGroupID (*groupParent)(LWChanGroupID);
  LWChanGroupID (*channelParent)(LWChannelID);
  int (*channelType)(LWChannelID);
  double (*channelEvaluate)(LWChannelID, LWTime);
  LWEnvelopeID (*channelEnvelope)(LWChannelID);
} LWChannelInfo;

// Callbacks of a texture context (gradient inputs).
typedef double LWTxtrEvalFunc(LWTxtrParamDesc *input, int number,
                              LWMicropol *mp, void *timeData);
// The pointer returned here arrives as timeData in the evaluation and cleanup callbacks. The
// evaluation callback has no userData parameter, so anything it needs from there must travel
// through this pointer, which has to stay valid until cleanup.
typedef void *LWTxtrTimeFunc(void *userData, LWTxtrParamDesc *input,
                             int number, LWTime, LWFrame);
typedef void LWTxtrCleanupFunc(LWTxtrParamDesc *input, int number,
                               void *timeData);

#define TXTAG_IMAGE 9

typedef struct st_LWTextureFuncs {
  LWTxtrContextID (*contextCreate)(LWTxtrEvalFunc *, LWTxtrTimeFunc *,
                                   LWTxtrCleanupFunc *);
  void (*contextDestroy)(LWTxtrContextID);
  void (*contextAddParam)(LWTxtrContextID, LWTxtrParamDesc);
  // userData is what the context's time callback receives, so textures sharing one context can
  // still each refer to their own data.
  LWTextureID (*create)(int returnType, const char *name, LWTxtrContextID,
                        void *userData);
  void (*destroy)(LWTextureID);
  LWTLayerID (*firstLayer)(LWTextureID);
  LWTLayerID (*nextLayer)(LWTextureID, LWTLayerID);
  LWChanGroupID (*layerEnvGroup)(LWTLayerID);
  // The type behind data depends on the tag, and void * hides a mismatch from the compiler.
  int (*getParam)(LWTLayerID, unsigned tag, void *data);
  int (*setParam)(LWTLayerID, unsigned tag, void *data);
  void (*newtime)(LWTextureID, LWTime, LWFrame);
  void (*cleanup)(LWTextureID);
  void (*setEnvGroup)(LWTextureID, LWChanGroupID);
} LWTextureFuncs;

} // extern "C"
