// Access records that the host hands to shaders, pixel filters and texture
// inputs, and the ray functions they carry.
#pragma once

#include "hostapi/types.h"

extern "C" {

typedef struct st_LWShaderAccess LWShaderAccess;

// Distance to the nearest surface along a unit direction; negative for a miss.
typedef double LWRayCastFunc(const LWDVector position,
                             const LWDVector direction);
// Like a cast, but the hit spot is shaded (its surface's shaders run on the
// calling thread, inside the call) and described in the access record.
typedef double LWRayShadeFunc(const LWDVector position,
                              const LWDVector direction, LWShaderAccess *sa);
// Traces a ray and returns the colour it brings back.
typedef double LWRayTraceFunc(const LWDVector position,
                              const LWDVector direction, LWDVector color);
// The light's direction (towards the point) and colour at a point; 0 when the
// light does not reach it.
typedef int LWIlluminateFunc(LWItemID light, const LWDVector position,
                             LWDVector direction, LWDVector color);

#define LWSHF_NORMAL (1 << 0)
#define LWSHF_COLOR (1 << 1)
#define LWSHF_LUMINOUS (1 << 2)
#define LWSHF_DIFFUSE (1 << 3)
#define LWSHF_SPECULAR (1 << 4)
#define LWSHF_MIRROR (1 << 5)
#define LWSHF_TRANSP (1 << 6)
#define LWSHF_ETA (1 << 7)
#define LWSHF_ROUGH (1 << 8)
#define LWSHF_RAYTRACE (1 << 10)

struct st_LWShaderAccess {
  int sx, sy; // pixel
  double oPos[3], wPos[3];
  double gNorm[3];
  double spotSize;
  double raySource[3];
  double rayLength;
  double cosine;
  double oXfrm[9], wXfrm[9];
  LWItemID objID;
  int polNum;

  double wNorm[3]; // normal after bump mapping
  double color[3];
  double luminous, diffuse, specular, mirror, transparency, eta, roughness;

  LWIlluminateFunc *illuminate;
  LWRayTraceFunc *rayTrace;
  LWRayCastFunc *rayCast;
  LWRayShadeFunc *rayShade;

  int flags;
  int bounces; // ray recursion depth of the spot, 0 for camera rays
  LWPntID verts[4];
  float weights[4];
  float vertsWPos[4][3];
  LWPolID polygon;

  double replacementPercentage;
  double replacementColor[3];
  double reflectionBlur;
  double refractionBlur;
  double colorHL; // colour highlights
  double colorFL; // colour filter
  double addTransparency;
  double difSharpness;
  double wNorm0[3]; // interpolated normal before bump mapping
  double bumpHeight;
  LWSurfaceID surface; // surface of the spot
};

// Buffer types readable through a pixel access.
#define LWBUF_SPECIAL 0
#define LWBUF_LUMINOUS 1
#define LWBUF_DIFFUSE 2
#define LWBUF_SPECULAR 3
#define LWBUF_MIRROR 4
#define LWBUF_TRANS 5
#define LWBUF_RAW_RED 6
#define LWBUF_SHADING 9
#define LWBUF_DEPTH 12
#define LWBUF_RED 32 // red, green, blue, alpha from here on
#define LWBUF_ALPHA 35

typedef struct st_LWPixelAccess {
  double sx, sy; // pixel position
  void (*getVal)(int type, int num, float *out);
  void (*setRGBA)(const float rgba[4]);
  void (*setVal)(int type, int num, const float *in);
  LWIlluminateFunc *illuminate;
  LWRayTraceFunc *rayTrace;
  LWRayCastFunc *rayCast;
  LWRayShadeFunc *rayShade;
} LWPixelAccess;

// A shading spot as texture inputs see it.
typedef struct st_LWMicropol {
  double oPos[3], wPos[3];
  double oScl[3];
  double gNorm[3], wNorm[3];
  double ray[3];
  double bumpHeight;
  double txVal;
  double spotSize;
  double raySource[3];
  double rayLength;
  double cosine;
  double oXfrm[9], wXfrm[9];
  LWItemID objID;
  LWSurfaceID srfID;
  LWPntID verts[4];
  float weights[4];
  float vertsWPos[4][3];
  int polNum;
  int oAxis, wAxis;
  int spareA;
  LWIlluminateFunc *illuminate;
  LWRayTraceFunc *rayTrace;
  LWRayCastFunc *rayCast;
  LWRayShadeFunc *rayShade;
  int spareB;
  LWPolID polygon;
} LWMicropol;

// One input of a texture context (a gradient input).
typedef struct st_LWTxtrParamDesc {
  const char *name;
  double start, end;
  int type;
  int flags;
  int itemType;
  LWItemID itemID;
  const char *itemName;
} LWTxtrParamDesc;

} // extern "C"
