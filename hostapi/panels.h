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

// A hint list is a run of words: a tag, the tag's arguments, the next tag,
// ..., ended by a zero tag. The low seven bits of a tag give the number of
// fixed arguments that follow it; with bit 0x80 set, a zero-ended list of
// further words follows those. Texts and text lists are passed as addresses.
typedef uintptr_t LWXPanelHint;
#define XPTAG_NULL 0
#define XPTAG_LABEL 0x3D000B03u   // id (0: the panel), text, 0
#define XPTAG_STRLIST 0x3D014503u // id, null-ended list of choice names, 0
#define XPTAG_ENABLE 0x3D01F984u  // id, 0, 0, 0, then the ids it enables, 0
#define XPTAG_MIN 0x3D014002u     // id, smallest integer
#define XPTAG_MAX 0x3D014102u     // id, largest integer
#define XPTAG_GROUP 0x3D01FE81u   // group id, then its member ids, 0
#define XPTAG_TABS 0x3D020A81u    // tab control id, then its page groups, 0
#define XPTAG_ARGCOUNT(tag) ((tag)&0x7Fu)
#define XPTAG_HASLIST(tag) (((tag)&0x80u) != 0)

typedef struct st_LWXPanelControl {
  unsigned long cid; // 0 ends a table
  const char *label;
  const char *ctrlclass; // "percent-env", "iBoolean", "iChoice", "integer"
} LWXPanelControl;
typedef struct st_LWXPanelDataDesc {
  unsigned long vid; // 0 ends a table
  const char *name;
  const char *datatype;
} LWXPanelDataDesc;
// The address of the value of vid in inst; for a "percent-env" control the
// host parameter (LWVParmID) itself. Null for an unknown id.
typedef void *LWXPanelGetFunc(void *inst, unsigned long vid);
// Stores the value at value into inst; nonzero when vid is known.
typedef int LWXPanelSetFunc(void *inst, unsigned long vid, void *value);

typedef struct st_LWXPanelFuncs {
  int version;
  LWXPanelID (*create)(int type, LWXPanelControl *controls);
  void (*destroy)(LWXPanelID);
  void (*hint)(LWXPanelID, unsigned long cid, const LWXPanelHint *hints);
  void (*describe)(LWXPanelID, LWXPanelDataDesc *data, LWXPanelGetFunc *get,
                   LWXPanelSetFunc *set);
  void (*viewInst)(LWXPanelID, void *inst);
  void (*setData)(LWXPanelID, unsigned long cid, void *data);
  void *(*getData)(LWXPanelID, unsigned long cid);
  int (*post)(LWXPanelID);
  int (*open)(LWXPanelID);
} LWXPanelFuncs;

// ---- Classic panels ------------------------------------------------------
// A control's value: whole numbers, switches, choice indices and item IDs
// in intv[0]; "FloatControl" and "PercentControl" values in dblv[0].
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

// Draw modes of a control.
#define DR_ERASE 0
#define DR_RENDER 1 // drawn enabled
#define DR_GHOST 2  // drawn greyed out: the control takes no input
#define DR_REFRESH 3

struct st_LWControl {
  void (*draw)(LWControl *, int mode); // DR_RENDER or DR_GHOST
  void (*get)(LWControl *, unsigned tag, LWValue *);
  void (*set)(LWControl *, unsigned tag, LWValue *);
  void *priv;
};

// Panel attributes for set and get.
#define PAN_X 0
#define PAN_Y 1
#define PAN_W 2
#define PAN_H 3
#define PAN_TITLE 4
#define PAN_USERDRAW 7
#define PAN_USERACTIVATE 8
#define PAN_USEROPEN 9
#define PAN_USERCLOSE 10
#define PAN_USERDATA 12
#define PAN_USERKEYS 13
#define PAN_MOUSEBUTTON 15
#define PAN_MOUSEMOVE 16
#define PAN_USERKEYUPS 21

// Panel callbacks, each given the panel and its user data (PAN_USERDATA).
typedef void LWPanHookFunc(LWPanelID, void *userData); // open, close,
                                                       // activate
typedef void LWPanDrawFunc(LWPanelID, void *userData, int drawMode);
typedef void LWPanKeyFunc(LWPanelID, void *userData, int key); // down, up
typedef void LWPanMouseFunc(LWPanelID, void *userData, int flags, int x, int y);

// Mouse event flags: MOUSE_DOWN is set while the button is pressed.
#define MOUSE_LEFT 0x01
#define MOUSE_DOWN 0x80
// Key codes of the keys a panel may track as held.
#define LWDK_SHIFT 0x1060
#define LWDK_CTRL 0x1061
#define LWDK_ALT 0x1062

// Flags of open.
#define PANF_BLOCKING 0x01 // returns when the panel closes
#define PANF_CANCEL 0x02   // a Cancel button beside OK
#define PANF_FRAME 0x04
#define PANF_MOUSETRAP 0x08 // mouse callbacks are called
#define PANF_PASSALLKEYS 0x10
#define PANF_RESIZE 0x80

// Control descriptor types.
#define LWT_INTEGER 2
#define LWT_FLOAT 3
#define LWT_DISTANCE 4
#define LWT_BOOLEAN 8
#define LWT_CHOICE 9
#define LWT_PERCENT 15
#define LWT_LWITEM 16
#define LWT_AREA 19

// Control descriptor: the type first, then the type's own fields.
typedef struct st_LWPanControlDesc {
  int type;
  int width, height;  // area
  int min, max;       // ranges
  const char **items; // choices, null-ended
  int vertical;       // choices stacked rather than side by side
  GlobalFunc *global; // item list: the lookup the list reads items through
  int itemType;       // item list: LWI_* type of the items listed
} LWPanControlDesc;

typedef struct st_LWPanelFuncs {
  LWPanelID (*create)(const char *title, void *panelFuncs);
  void (*destroy)(LWPanelID);
  // Opens the panel; with PANF_BLOCKING returns when it is closed: nonzero
  // when the user confirmed, 0 when cancelled.
  int (*open)(LWPanelID, int flags);
  int (*handle)(LWPanelID, int);
  void (*draw)(LWPanelID, int mode);
  void (*close)(LWPanelID);
  // Position and size tags take the address of an int; callback and user
  // data tags take the function or data pointer itself.
  void (*get)(LWPanelID, unsigned tag, void *value);
  void (*set)(LWPanelID, unsigned tag, void *value);
  // Classes: "ChoiceControl", "BoolControl", "LWListControl", "FloatControl",
  // "NumControl", "PercentControl", "AreaControl".
  LWControl *(*addControl)(LWPanelID, const char *controlClass,
                           LWPanControlDesc *, const char *label);
  LWControl *(*nextControl)(LWPanelID, LWControl *);
  GlobalFunc *globalFun;
} LWPanelFuncs;

// ---- The host's millisecond clock --------------------------------------
// Offered by hosts whose time is not the wall clock's (a host playing
// scripted panel sessions). A module times double clicks with it when it is
// offered, and with the system's own tick count otherwise.
#define UMBRAFOLD_TICKCLOCK_GLOBAL "Umbrafold Tick Clock"
typedef struct st_UmbrafoldTickClock {
  unsigned int (*ticks)(void); // milliseconds
} UmbrafoldTickClock;

} // extern "C"
