// Panel services: the form panel of a shader and modal classic panels.
#pragma once

#include "hostapi/module.h"
#include "hostapi/types.h"

extern "C" {

#define LWXPANELFUNCS_GLOBAL "LWXPanel"
#define LWPANELFUNCS_GLOBAL "LWPanelServices"

// ---- Form panels -------------------------------------------------------
#define LWXP_VIEW 1
#define LWXP_FORM 2

typedef unsigned int LWXPanelHint;
typedef struct st_LWXPanelControl {
  unsigned long cid;
  const char *label;
  const char *ctrlclass;
} LWXPanelControl;
typedef struct st_LWXPanelDataDesc {
  unsigned long vid;
  const char *name;
  const char *datatype;
} LWXPanelDataDesc;
typedef void *LWXPanelGetFunc(void *inst, unsigned long vid);
typedef int LWXPanelSetFunc(void *inst, unsigned long vid, void *value);

typedef struct st_LWXPanelFuncs {
  int version;
  LWXPanelID (*create)(int type, LWXPanelControl *controls);
  void (*destroy)(LWXPanelID);
  // hints: a list of tags, each with its arguments, ended by a zero tag
  void (*hint)(LWXPanelID, unsigned long cid, const void *const *hints);
  void (*describe)(LWXPanelID, LWXPanelDataDesc *data, LWXPanelGetFunc *get,
                   LWXPanelSetFunc *set);
  void (*viewInst)(LWXPanelID, void *inst);
  void (*setData)(LWXPanelID, unsigned long cid, void *data);
  void *(*getData)(LWXPanelID, unsigned long cid);
  int (*post)(LWXPanelID);
  int (*open)(LWXPanelID);
} LWXPanelFuncs;

// ---- Classic panels ------------------------------------------------------
typedef union un_LWValue {
  int intv[4];
  float fltv[4];
  double dblv[4];
  const char *strv;
  void *ptr;
} LWValue;

// A control: its value and attributes through get and set with a tag.
#define CTL_X 0
#define CTL_Y 1
#define CTL_W 2
#define CTL_H 3
#define CTL_VALUE 4
#define CTL_LABEL 9
#define CTL_USERDRAW 13
#define CTL_USEREVENT 14
#define CTL_USERDATA 16

typedef void LWCtlEventFunc(LWControl *, void *userData);
typedef void LWCtlDrawFunc(LWControl *, void *userData, int drawMode);

struct st_LWControl {
  void (*draw)(LWControl *, int mode); // 1 enabled, 2 ghosted
  void (*get)(LWControl *, unsigned tag, LWValue *);
  void (*set)(LWControl *, unsigned tag, LWValue *);
  void *priv;
};

// Panel attributes for set and get.
#define PAN_X 0
#define PAN_Y 1
#define PAN_W 2
#define PAN_H 3
#define PAN_USERDRAW 7
#define PAN_USERACTIVATE 8
#define PAN_USEROPEN 9
#define PAN_USERCLOSE 10
#define PAN_USERDATA 12
#define PAN_USERKEYS 13
#define PAN_MOUSEBUTTON 15
#define PAN_MOUSEMOVE 16
#define PAN_USERKEYUPS 21

// Control descriptor: the type first, then the type's own fields.
typedef struct st_LWPanControlDesc {
  int type;
  int width, height; // area
  int min, max;      // ranges
  const char **items; // choices
  int vertical;
  GlobalFunc *global; // list of items
  int itemType;
} LWPanControlDesc;

typedef struct st_LWPanelFuncs {
  LWPanelID (*create)(const char *title, void *panelFuncs);
  void (*destroy)(LWPanelID);
  int (*open)(LWPanelID, int flags); // nonzero when confirmed
  int (*handle)(LWPanelID, int);
  void (*draw)(LWPanelID, int mode);
  void (*close)(LWPanelID);
  void (*get)(LWPanelID, unsigned tag, void *value);
  void (*set)(LWPanelID, unsigned tag, void *value);
  LWControl *(*addControl)(LWPanelID, const char *controlClass,
                           LWPanControlDesc *, const char *label);
  LWControl *(*nextControl)(LWPanelID, LWControl *);
  GlobalFunc *globalFun;
} LWPanelFuncs;

} // extern "C"
