// Read access to a polygon mesh.
#pragma once

#include "hostapi/types.h"

extern "C" {

typedef struct st_LWMeshInfo LWMeshInfo;
// data is the pointer the caller gave scanPoints, passed through untouched, so a callback can
// reach its own state without globals.
typedef int LWPntScanFunc(void *data, LWPntID);
typedef int LWPolScanFunc(void *data, LWPolID);

// Packed first letter highest, so this tag is 0x53555246 and compares as a plain integer.
#define LWPTAG_SURF LWID_('S', 'U', 'R', 'F')
#define LWVMAP_WGHT LWID_('W', 'G', 'H', 'T')

struct st_LWMeshInfo {
  void *priv;
  // Test this pointer before releasing a mesh; the info must not be used afterwards.
  void (*destroy)(LWMeshInfo *); // may be null
  int (*numPoints)(LWMeshInfo *);
  int (*numPolygons)(LWMeshInfo *);
  int (*scanPoints)(LWMeshInfo *, LWPntScanFunc *, void *data);
  int (*scanPolys)(LWMeshInfo *, LWPolScanFunc *, void *data);
  // Base (object space) position of a point.
  void (*pntBasePos)(LWMeshInfo *, LWPntID, LWFVector pos);
  void (*pntOtherPos)(LWMeshInfo *, LWPntID, LWFVector pos);
  void *(*pntVLookup)(LWMeshInfo *, LWID type, const char *name);
  int (*pntVSelect)(LWMeshInfo *, void *vmap);
  // Takes no map argument: the value comes from the map last chosen with pntVSelect, whose handle
  // comes from pntVLookup, so the three are called in that order.
  int (*pntVGet)(LWMeshInfo *, LWPntID, float *value);
  LWID (*polType)(LWMeshInfo *, LWPolID);
  int (*polSize)(LWMeshInfo *, LWPolID);
  LWPntID (*polVertex)(LWMeshInfo *, LWPolID, int index);
  const char *(*polTag)(LWMeshInfo *, LWPolID, LWID tagType);
};

} // extern "C"
