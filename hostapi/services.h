// Scene and render services a host offers through its global function.
#pragma once

#include "hostapi/access.h"
#include "hostapi/io.h"
#include "hostapi/mesh.h"
#include "hostapi/types.h"

extern "C" {

#define LWITEMINFO_GLOBAL "LW Item Info 3"
typedef struct st_LWItemInfo {
  LWItemID (*first)(LWItemType type, LWItemID parent);
  LWItemID (*next)(LWItemID item);
  LWItemID (*firstChild)(LWItemID parent);
  LWItemID (*nextChild)(LWItemID parent, LWItemID prevChild);
  LWItemID (*parent)(LWItemID item);
  LWItemType (*type)(LWItemID item);
  const char *(*name)(LWItemID item);
  void (*param)(LWItemID item, LWItemParam kind, LWTime time,
                LWDVector out);
} LWItemInfo;

#define LWLIGHTINFO_GLOBAL "LW Light Info 3"
#define LWLIGHT_DISTANT 0
#define LWLIGHT_POINT 1
#define LWLIGHT_SPOT 2
#define LWLIGHT_LINEAR 3
#define LWLIGHT_AREA 4
#define LWLSHAD_OFF 0
#define LWLSHAD_RAYTRACE 1
#define LWLFALL_OFF 0
#define LWLFALL_LINEAR 1
#define LWLFALL_INV_DIST 2
#define LWLFALL_INV_DIST_2 3
#define LWLFL_NO_DIFFUSE (1 << 1)
#define LWLFL_NO_SPECULAR (1 << 2)
typedef struct st_LWLightInfo {
  void (*ambient)(LWTime, LWDVector color);
  int (*type)(LWItemID);
  // Colour times intensity.
  void (*color)(LWItemID, LWTime, LWDVector color);
  int (*shadowType)(LWItemID);
  void (*coneAngles)(LWItemID, LWTime, double *radius, double *edge);
  unsigned int (*flags)(LWItemID);
  double (*range)(LWItemID, LWTime);
  int (*falloff)(LWItemID);
  LWImageID (*projImage)(LWItemID);
  void (*shadowColor)(LWItemID, LWTime, LWDVector color);
} LWLightInfo;

#define LWOBJECTINFO_GLOBAL "LW Object Info 4"
#define LWOSHAD_SELF (1 << 0)
#define LWOSHAD_CAST (1 << 1)
#define LWOSHAD_RECEIVE (1 << 2)
#define LWOBJF_UNSEEN_BY_CAMERA (1 << 0)
#define LWOBJF_UNSEEN_BY_RAYS (1 << 1)
#define LWOBJF_UNAFFECT_BY_FOG (1 << 2)
typedef struct st_LWObjectInfo {
  const char *(*filename)(LWItemID);
  unsigned int (*shadowOpts)(LWItemID);
  unsigned int (*flags)(LWItemID);
  double (*fog)(LWItemID, LWTime); // the object's fog level, a factor
  int (*excluded)(LWItemID object, LWItemID light);
  // The object's mesh; the caller releases it with its destroy.
  LWMeshInfo *(*meshInfo)(LWItemID, int frozen);
} LWObjectInfo;

#define LWSCENEINFO_GLOBAL "LW Scene Info 3"
typedef struct st_LWSceneInfo {
  const char *name;
  const char *filename;
  int frameWidth, frameHeight;
  double pixelAspect;
  double framesPerSecond;
  int frameStart, frameEnd;
  int recursionDepth;
  LWItemID (*renderCamera)(LWTime);
} LWSceneInfo;

#define LWCAMERAINFO_GLOBAL "LW Camera Info 2"
typedef struct st_LWCameraInfo {
  double (*zoomFactor)(LWItemID, LWTime);
  double (*focalLength)(LWItemID, LWTime);
} LWCameraInfo;

#define LWFOGINFO_GLOBAL "LW Fog Info"
#define LWFOG_NONE 0
#define LWFOG_LINEAR 1
#define LWFOG_NONLINEAR1 2
#define LWFOG_NONLINEAR2 3
typedef struct st_LWFogInfo {
  int type;
  int flags;
  double (*minDist)(LWTime);
  double (*maxDist)(LWTime);
  double (*minAmt)(LWTime);
  double (*maxAmt)(LWTime);
  void (*color)(LWTime, LWDVector color);
} LWFogInfo;

#define LWBACKDROPINFO_GLOBAL "LW Backdrop Info 2"
typedef struct st_LWBackdropInfo {
  void (*backdrop)(LWTime, const LWDVector ray, LWDVector color);
  int type;
} LWBackdropInfo;

#define LWGLOBALPOOL_RENDER_GLOBAL "Global Render Memory"
typedef struct st_LWGlobalPool {
  LWMemChunk (*first)(void);
  LWMemChunk (*next)(LWMemChunk);
  const char *(*ID)(LWMemChunk);
  int (*size)(LWMemChunk);
  // The chunk of that name, or null.
  LWMemChunk (*find)(const char *name);
  // A new zero-filled chunk; null when it cannot be made.
  LWMemChunk (*create)(const char *name, int size);
} LWGlobalPool;

#define LWIMAGELIST_GLOBAL "LW Image List 3"
typedef struct st_LWImageList {
  LWImageID (*first)(void);
  LWImageID (*next)(LWImageID);
  LWImageID (*load)(const char *filename);
  const char *(*name)(LWImageID);
  const char *(*filename)(LWImageID, LWFrame);
  int (*isColor)(LWImageID);
  // Tells the host the image will be sampled with antialiasing.
  void (*needAA)(LWImageID);
  void (*size)(LWImageID, int *width, int *height);
  // Colour at (u, v) in [0, 1] over a spot of spotSize (a fraction of the
  // image); blend nonzero filters.
  void (*RGBSpot)(LWImageID, double u, double v, double spotSize, int blend,
                  LWDVector rgb);
  double (*luma)(LWImageID, int x, int y);
  LWError (*sceneLoad)(const LWLoadState *, LWImageID *image);
  LWError (*sceneSave)(const LWSaveState *, LWImageID);
} LWImageList;

#define LWSURFACEFUNCS_GLOBAL "Surface Functions 2"
typedef struct st_LWSurfaceFuncs {
  LWSurfaceID (*first)(void);
  LWSurfaceID (*next)(LWSurfaceID);
  // Null-terminated list of the surfaces of an object file; null for none.
  LWSurfaceID *(*byObject)(const char *objectName);
  const char *(*name)(LWSurfaceID);
  const char *(*sceneObject)(LWSurfaceID);
  int (*getInt)(LWSurfaceID, const char *channel);
  double *(*getFlt)(LWSurfaceID, const char *channel);
  LWEnvelopeID (*getEnv)(LWSurfaceID, const char *channel);
  LWTextureID (*getTex)(LWSurfaceID, const char *channel);
  LWImageID (*getImg)(LWSurfaceID, const char *channel);
  LWChanGroupID (*chanGrp)(LWSurfaceID);
} LWSurfaceFuncs;

#define LWOBJECTFUNCS_GLOBAL "Scene Objects 4"
typedef struct st_LWObjectFuncs {
  int (*numObjects)(void);
  const char *(*filename)(int obj);
  const char *(*refName)(int obj); // the name Layout commands take
  const char *(*userName)(int obj);
  int (*maxLayers)(int obj);
  int (*layerExists)(int obj, int layer);
  // The mesh of one layer; the caller releases it with its destroy.
  LWMeshInfo *(*layerMesh)(int obj, int layer);
} LWObjectFuncs;

#define LWINTERFACEINFO_GLOBAL "LW Interface Info 3"
typedef struct st_LWInterfaceInfo {
  LWTime curTime;
  const LWItemID *selItems; // null-terminated, or null
} LWInterfaceInfo;

} // extern "C"
