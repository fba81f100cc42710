/*
 * Runs a fixed series of reads over the given bytes and aborts as soon as a result contradicts the
 * load state's rules. Each pass first reads as a settings loader would, then takes a few values of
 * each kind and enters blocks recursively with whatever data is left, and last ends one block too
 * many. The checked readers prefill their buffers with a marker byte, so that a write beyond the
 * delivered count shows.
 */
#include "fuzz/targets/load_state_workout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/io/block_state.h"

namespace umbrafold::host {
namespace {

constexpr LWID kLibrary = LWID_('P', 'D', 'L', 'B');
constexpr LWID kParam = LWID_('P', 'D', 'P', 'R');
constexpr LWBlockIdent kLibraryList[] = {{kLibrary, "PluginDataLib"},
                                         {0, nullptr}};
constexpr LWBlockIdent kParamList[] = {{kParam, "PluginDataParam"},
                                       {0, nullptr}};
constexpr LWBlockIdent kAnyList[] = {{kLibrary, "PluginDataLib"},
                                     {kParam, "PluginDataParam"},
                                     {LWID_('V', 'P', 'R', 'M'), "Vparam"},
                                     {LWID_('V', 'E', 'N', 'V'), "VparamEnv"},
                                     {LWID_('T', 'E', 'S', 'T'), nullptr},
                                     {0, nullptr}};
constexpr uint8_t kUntouched = 0xA5;
constexpr int kMaxDepth = 8;

void require(bool promise) {
  if (!promise)
    std::abort();
}

// Reads n values and checks that only the delivered ones were written.
template <class T>
int readChecked(int (*reader)(const LWLoadState *, T *, int),
                const LWLoadState *ls, int n) {
  // One element more than asked for, so that a write just past n still lands in marked memory that
  // the check below looks at.
  std::vector<T> values(n + 1);
  std::memset(values.data(), kUntouched, sizeof(T) * values.size());
  int got = reader(ls, values.data(), n);
  require(got >= 0 && got <= n);
  auto *bytes = reinterpret_cast<const uint8_t *>(values.data());
  require(std::all_of(bytes + sizeof(T) * got, bytes + sizeof(T) * (n + 1),
                      [](uint8_t b) { return b == kUntouched; }));
  return got;
}

int readStrChecked(const LWLoadState *ls, int max) {
  std::vector<char> buf(max + 1, static_cast<char>(kUntouched));
  int got = ls->readStr(ls, buf.data(), max);
  require(got >= 0 && got <= max);
  // The count includes the ending null: "abc" gives 4, with the null at index 3 and a strlen of 3.
  // A null inside the counted text would make strlen shorter and abort.
  if (got > 0)
    require(buf[got - 1] == '\0' &&
            std::strlen(buf.data()) == static_cast<size_t>(got - 1));
  require(std::all_of(buf.begin() + got, buf.end(), [](char c) {
    return c == static_cast<char>(kUntouched);
  }));
  return got;
}

LWID findChecked(const LWLoadState *ls, const LWBlockIdent *list) {
  int before = ls->depth(ls);
  LWID id = ls->findBlk(ls, list);
  require(ls->depth(ls) == before + (id != 0 ? 1 : 0));
  return id;
}

void readEveryKind(const LWLoadState *ls) {
  readChecked(ls->readI1, ls, 3);
  readChecked(ls->readU2, ls, 2);
  readChecked(ls->readFP, ls, 2);
  readStrChecked(ls, 4);
  readChecked(ls->readU4, ls, 1);
  readChecked(ls->readI2, ls, 1);
  readStrChecked(ls, 64);
  readChecked(ls->readU1, ls, 5);
  readChecked(ls->readI4, ls, 2);
}

// Enters whatever blocks it finds, reading a little of everything.
void walk(const LWLoadState *ls, int level) {
  // At most 16 blocks a level, and no deeper than kMaxDepth, so hostile nesting cannot exhaust the
  // stack or the time.
  for (int i = 0; i < 16; ++i) {
    LWID id = findChecked(ls, kAnyList);
    if (id != 0) {
      readEveryKind(ls);
      if (level < kMaxDepth)
        walk(ls, level + 1);
    }
    // Each search needs its own endBlk, even one that found nothing; exercise checks that they
    // balance.
    ls->endBlk(ls);
    if (id == 0)
      return;
  }
}

// The way the module reads its settings: a version, then a library block of
// keyed, typed entries.
void readSettings(const LWLoadState *ls) {
  readChecked(ls->readI4, ls, 1);
  if (findChecked(ls, kLibraryList) != 0) {
    int32_t n = 0;
    ls->readI4(ls, &n, 1);
    // The count comes from the data, so it is clamped: -5 reads no entries and a million reads 64.
    for (int i = 0; i < std::clamp(n, 0, 64); ++i) {
      // An entry without a name or a type is left here, but its search is still ended below.
      if (findChecked(ls, kParamList) != 0 && readStrChecked(ls, 512) > 0 &&
          readChecked(ls->readU4, ls, 1) > 0) {
        readChecked(ls->readI4, ls, 1);
        readChecked(ls->readU1, ls, 8);
        walk(ls, 1);
      }
      ls->endBlk(ls);
    }
  }
  ls->endBlk(ls);
}

void exercise(IoMode mode, const uint8_t *data, size_t size) {
  LoadState state(mode, std::vector<uint8_t>(data, data + size));
  const LWLoadState *ls = state.api();
  readSettings(ls);
  require(state.depth() == 0 && state.searchesBalanced());
  readEveryKind(ls);
  walk(ls, 0);
  require(state.depth() == 0 && state.searchesBalanced());
  ls->endBlk(ls); // one end too many is counted, not obeyed
  require(state.depth() == 0 && !state.searchesBalanced());
}

} // namespace

void exerciseLoadState(IoMode mode, const uint8_t *data, size_t size) {
  static const uint8_t none = 0;
  // A null pointer counts as empty input whatever size says; the static byte gives the copied
  // range a valid start.
  exercise(mode, data ? data : &none, data ? size : 0);
}

void exerciseLoadState(const uint8_t *data, size_t size) {
  exerciseLoadState(IoMode::Binary, data, size);
  exerciseLoadState(IoMode::Text, data, size);
}

} // namespace umbrafold::host
