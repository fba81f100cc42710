// Block-structured save and load states, in binary and text mode.
//
// Readers return how many values they delivered; reading past the end of the
// current block delivers nothing. Every findBlk is answered by one endBlk,
// whether or not the search entered a block.
#pragma once

#include "hostapi/types.h"

extern "C" {

#define LWIO_BINARY 0
#define LWIO_ASCII 1

typedef struct st_LWBlockIdent {
  LWID id;
  const char *token; // the block's name in text mode
} LWBlockIdent;

typedef struct st_LWLoadState LWLoadState;
struct st_LWLoadState {
  int ioMode;
  void *priv; // the host's reader

  int (*readI1)(const LWLoadState *, int8_t *, int n);
  int (*readI2)(const LWLoadState *, int16_t *, int n);
  int (*readI4)(const LWLoadState *, int32_t *, int n);
  int (*readU1)(const LWLoadState *, uint8_t *, int n);
  int (*readU2)(const LWLoadState *, uint16_t *, int n);
  int (*readU4)(const LWLoadState *, uint32_t *, int n);
  int (*readFP)(const LWLoadState *, float *, int n);
  // Reads one text into buf (at most max bytes with its terminator).
  // Returns the number of bytes stored, terminator included; 0 when no text
  // could be read.
  int (*readStr)(const LWLoadState *, char *buf, int max);

  // Enters the next block whose ID (binary) or token (text) is in the list,
  // skipping other blocks (and, in text mode, loose values); 0 when none is
  // left in the current block. In binary mode a search must start where a
  // block begins.
  LWID (*findBlk)(const LWLoadState *, const LWBlockIdent *list);
  void (*endBlk)(const LWLoadState *);
  int (*depth)(const LWLoadState *);
};

typedef struct st_LWSaveState LWSaveState;
struct st_LWSaveState {
  int ioMode;
  void *priv; // the host's writer

  void (*writeI1)(const LWSaveState *, const int8_t *, int n);
  void (*writeI2)(const LWSaveState *, const int16_t *, int n);
  void (*writeI4)(const LWSaveState *, const int32_t *, int n);
  void (*writeU1)(const LWSaveState *, const uint8_t *, int n);
  void (*writeU2)(const LWSaveState *, const uint16_t *, int n);
  void (*writeU4)(const LWSaveState *, const uint32_t *, int n);
  void (*writeFP)(const LWSaveState *, const float *, int n);
  void (*writeStr)(const LWSaveState *, const char *);

  void (*beginBlk)(const LWSaveState *, const LWBlockIdent *ident, int leaf);
  void (*endBlk)(const LWSaveState *);
  int (*depth)(const LWSaveState *);
};

} // extern "C"
