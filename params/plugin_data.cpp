/*
 * Writes and reads a table of settings, dispatching on each entry's kind to the matching host
 * call, callback or PersistentValue. Writing goes through the table in order; reading takes the
 * blocks as they come and looks each one up by key and kind, so the table's order may change
 * between save and load. Doubles go through a byte form of their own, and the handler functions
 * put a version number in front of the whole block.
 */
#include "params/plugin_data.h"

#include <bit>
#include <climits>
#include <cstring>
#include <vector>

namespace umbrafold {

namespace {

const LWBlockIdent kLibBlock[] = {{kPluginDataLibBlock, "PluginDataLib"},
                                  {0, nullptr}};
const LWBlockIdent kParamBlock[] = {{kPluginDataParamBlock, "PluginDataParam"},
                                    {0, nullptr}};

// Longest key read back, terminator included.
constexpr int kKeyCapacity = 512;

template <typename T> T *as(void *data) { return static_cast<T *>(data); }

void writePayload(const LWSaveState *s, const PluginDataParam &p) {
  const int n = p.count;
  switch (p.kind) {
  case PINT:
    if (n > 0)
      s->writeI4(s, as<int32_t>(p.data), n);
    break;
  case PUNT:
    if (n > 0)
      s->writeU4(s, as<uint32_t>(p.data), n);
    break;
  case PFLT:
    if (n > 0)
      s->writeFP(s, as<float>(p.data), n);
    break;
  case PDBL:
    // Needs no count check here, as writeDoubles turns away counts of zero or less itself.
    writeDoubles(s, as<double>(p.data), n);
    break;
  case PBIN:
    if (n > 0)
      s->writeU1(s, as<uint8_t>(p.data), n);
    break;
  case PSTR:
    s->writeStr(s, as<char>(p.data));
    break;
  case PUSR:
    if (p.saveFn)
      p.saveFn(s, p.data);
    break;
  case PVPR:
    for (int i = 0; i < n; ++i)
      if (PersistentValue *v = as<PersistentValue *>(p.data)[i])
        v->save(s);
    break;
  case PVEV:
    for (int i = 0; i < n; ++i)
      if (PersistentValue *v = as<PersistentValueRef>(p.data)[i].value)
        v->save(s);
    break;
  default: // unknown kinds store no payload
    break;
  }
}

void readPayload(const LWLoadState *l, const PluginDataParam &p) {
  const int n = p.count;
  // PUSR is let through with any count, because its loadFn receives only the data pointer and
  // decides for itself what to read.
  if (n <= 0 && p.kind != PUSR)
    return;
  switch (p.kind) {
  case PINT:
    l->readI4(l, as<int32_t>(p.data), n);
    break;
  case PUNT:
    l->readU4(l, as<uint32_t>(p.data), n);
    break;
  case PFLT:
    l->readFP(l, as<float>(p.data), n);
    break;
  case PDBL:
    readDoubles(l, as<double>(p.data), n);
    break;
  case PBIN:
    l->readU1(l, as<uint8_t>(p.data), n);
    break;
  case PSTR:
    // Here n is the capacity of the destination buffer, so a table entry must give the real size
    // of its array.
    l->readStr(l, as<char>(p.data), n);
    break;
  case PUSR:
    if (p.loadFn)
      p.loadFn(l, p.data);
    break;
  case PVPR:
    for (int i = 0; i < n; ++i)
      if (PersistentValue *v = as<PersistentValue *>(p.data)[i])
        v->load(l);
    break;
  case PVEV:
    for (int i = 0; i < n; ++i)
      if (PersistentValue *v = as<PersistentValueRef>(p.data)[i].value)
        v->load(l);
    break;
  default:
    break;
  }
}

const PluginDataParam *findEntry(const PluginDataParam *table, const char *key,
                                 uint32_t kind) {
  // When two entries share both key and kind, the first one receives every matching block.
  for (const PluginDataParam *p = table; p && p->key; ++p)
    if (p->kind == kind && std::strcmp(p->key, key) == 0)
      return p;
  return nullptr;
}

// Reads one setting block into its table entry, if the block is found and
// matches one. Returns false when no setting block is left.
bool readOneSetting(const LWLoadState *l, const PluginDataParam *table) {
  const bool found = l->findBlk(l, kParamBlock) == kPluginDataParamBlock;
  if (found) {
    char key[kKeyCapacity] = {};
    uint32_t kind = 0;
    // Key and kind are read in the order writePluginData stores them; the stream then stands at
    // the payload.
    if (l->readStr(l, key, kKeyCapacity) > 0 && l->readU4(l, &kind, 1) > 0) {
      // Ends the key inside the buffer whatever was read, as findEntry compares it with strcmp.
      key[kKeyCapacity - 1] = '\0';
      const PluginDataParam *entry = findEntry(table, key, kind);
      // A setting the table does not know, or knows under another kind, has its payload left
      // unread and its block closed.
      if (entry && entry->data)
        readPayload(l, *entry);
    }
  }
  l->endBlk(l);
  return found;
}

} // namespace

void writePluginData(const LWSaveState *s, const PluginDataParam *table) {
  if (!s)
    return;
  // The count must equal the number of blocks written below, so both loops leave out entries with
  // null data: three entries with one null store a count of 2.
  int32_t n = 0;
  for (const PluginDataParam *p = table; p && p->key; ++p)
    n += p->data ? 1 : 0;
  s->beginBlk(s, kLibBlock, 0);
  s->writeI4(s, &n, 1);
  for (const PluginDataParam *p = table; p && p->key; ++p) {
    if (!p->data)
      continue;
    s->beginBlk(s, kParamBlock, 0);
    s->writeStr(s, p->key);
    s->writeU4(s, &p->kind, 1);
    writePayload(s, *p);
    s->endBlk(s);
  }
  s->endBlk(s);
}

// The stored count is untrusted: reading stops at the first search that
// finds no further setting block, since none can follow it.
void readPluginData(const LWLoadState *l, const PluginDataParam *table) {
  if (!l)
    return;
  if (l->findBlk(l, kLibBlock) == kPluginDataLibBlock) {
    int32_t n = 0;
    if (l->readI4(l, &n, 1) != 1)
      n = 0;
    // The work is done in the condition; a block that matches no entry still counts as one of the
    // n.
    for (int32_t i = 0; i < n && readOneSetting(l, table); ++i) {
    }
  }
  l->endBlk(l);
}

// Bytes are produced by shifts, so the stored order is big-endian on every
// machine.
void writeDoubles(const LWSaveState *s, const double *values, int n) {
  // The upper bound keeps n * 8, the byte count handed to the host, within an int.
  if (!s || !values || n <= 0 || n > INT_MAX / 8)
    return;
  std::vector<uint8_t> bytes(size_t(n) * 8);
  for (int i = 0; i < n; ++i) {
    // For example 1.0 has the bits 0x3FF0000000000000 and is stored as 3F F0 followed by six zero
    // bytes.
    const uint64_t bits = std::bit_cast<uint64_t>(values[i]);
    for (int b = 0; b < 8; ++b)
      bytes[size_t(i) * 8 + b] = uint8_t(bits >> (56 - 8 * b));
  }
  s->writeU1(s, bytes.data(), n * 8);
}

int readDoubles(const LWLoadState *l, double *values, int n) {
  if (!l || !values || n <= 0 || n > INT_MAX / 8)
    return 0;
  std::vector<uint8_t> bytes(size_t(n) * 8);
  const int got = l->readU1(l, bytes.data(), n * 8);
  // Only whole doubles count: with n = 3, a read of 20 bytes delivers 2 and leaves the third value
  // alone. An answer above the requested size is held to n.
  const int delivered = got <= 0 ? 0 : (got > n * 8 ? n : got / 8);
  for (int i = 0; i < delivered; ++i) {
    uint64_t bits = 0;
    for (int b = 0; b < 8; ++b)
      bits = (bits << 8) | bytes[size_t(i) * 8 + b];
    values[i] = std::bit_cast<double>(bits);
  }
  return delivered;
}

void writeHandlerData(const LWSaveState *save, int32_t version,
                      const PluginDataParam *table) {
  if (!save)
    return;
  save->writeI4(save, &version, 1);
  writePluginData(save, table);
}

bool readHandlerData(const LWLoadState *load, int32_t version,
                     const PluginDataParam *table) {
  if (!load)
    return false;
  int32_t stored = 0;
  load->readI4(load, &stored, 1);
  if (stored != version)
    return false;
  readPluginData(load, table);
  return true;
}

} // namespace umbrafold
