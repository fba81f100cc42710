// Basic value types and identifiers shared by a host and its modules.
#pragma once

#include <cstdint>

extern "C" {

// Four-letter identifiers, first letter in the most significant byte.
typedef uint32_t LWID;
#define LWID_(a, b, c, d)                                                      \
  ((((LWID)(a)) << 24) | (((LWID)(b)) << 16) | (((LWID)(c)) << 8) | ((LWID)(d)))

typedef double LWDVector[3];
typedef float LWFVector[3];
typedef double LWTime; // seconds
typedef int LWFrame;
typedef const char *LWError; // null means no error
typedef void *LWInstance;

// Items are 32-bit handles; 0 is "no item".
typedef uint32_t LWItemID;
#define LWITEM_NULL ((LWItemID)0)
// The pseudo-item that stands for radiosity lighting.
#define LWITEM_RADIOSITY ((LWItemID)0x21000000)

typedef int LWItemType;
#define LWI_OBJECT 0
#define LWI_LIGHT 1
#define LWI_CAMERA 2
#define LWI_BONE 3

typedef int LWItemParam;
#define LWIP_POSITION 1
#define LWIP_RIGHT 2
#define LWIP_UP 3
#define LWIP_FORWARD 4
#define LWIP_ROTATION 5
#define LWIP_SCALING 6
#define LWIP_PIVOT 7
#define LWIP_W_POSITION 8
#define LWIP_W_RIGHT 9
#define LWIP_W_UP 10
#define LWIP_W_FORWARD 11
#define LWIP_PIVOT_ROT 12

// Every other host identifier is an opaque pointer.
typedef struct st_LWSurface *LWSurfaceID;
typedef struct st_LWImage *LWImageID;
typedef struct st_LWTexture *LWTextureID;
typedef struct st_LWTLayer *LWTLayerID;
typedef struct st_LWChanGroup *LWChanGroupID;
typedef struct st_LWEnvelope *LWEnvelopeID;
typedef struct st_LWChannel *LWChannelID;
typedef struct st_LWVParm *LWVParmID;
typedef struct st_LWTxtrContext *LWTxtrContextID;
typedef struct st_LWXPanel *LWXPanelID;
typedef struct st_LWPanel *LWPanelID;
typedef struct st_LWControl LWControl;
typedef struct st_LWPnt *LWPntID;
typedef struct st_LWPol *LWPolID;
typedef void *LWMemChunk;

} // extern "C"
