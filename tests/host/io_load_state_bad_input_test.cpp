// The load state on truncated, corrupt and random input: every case gives a
// defined result and nothing reads out of range.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "host/io/block_state.h"
#include "fuzz/targets/load_state_workout.h"

namespace umbrafold::host {
namespace {

// Runs LoadState on damaged input in two ways. The table cases send handmade input through
// probe(), which makes the same calls whatever the earlier ones answered, and compare the
// collected answers with an expected Probe. The fuzz test builds real streams with SaveState,
// damages them at random and passes them to exerciseLoadState, where the point is that every round
// comes to an end. Binary cases are put together from header() and bin(), so a length can be made
// to disagree with the content behind it.
constexpr LWID kAlpha = LWID_('A', 'L', 'P', 'H');
constexpr LWID kBeta = LWID_('B', 'E', 'T', 'A');
constexpr LWBlockIdent kAlphaOrBeta[] = {
    {kAlpha, "Alpha"}, {kBeta, "Beta"}, {0, nullptr}};

// What a fixed sequence of calls made of the input.
struct Probe {
  LWID outer;   // findBlk at the top
  int values;   // readI4 of one value inside it
  int strBytes; // readStr after that
  LWID inner;   // findBlk after that
  LWID next;    // findBlk after leaving the outer block
  bool operator==(const Probe &) const = default;
};

// gtest uses this to show both sides when a case fails. The IDs appear as plain numbers, not as
// letters.
std::ostream &operator<<(std::ostream &os, const Probe &p) {
  return os << "{" << p.outer << ", " << p.values << ", " << p.strBytes << ", "
            << p.inner << ", " << p.next << "}";
}

Probe probe(IoMode mode, const std::string &input) {
  LoadState load(mode, std::vector<uint8_t>(input.begin(), input.end()));
  const LWLoadState *l = load.api();
  Probe p;
  // A value no case holds, so a reader that reports 0 values but has written to the variable is
  // noticed. The text in buf does the same for strings.
  int32_t value = -1;
  char buf[16] = "untouched";
  p.outer = l->findBlk(l, kAlphaOrBeta);
  p.values = l->readI4(l, &value, 1);
  if (p.values == 0) {
    EXPECT_EQ(value, -1);
  }
  p.strBytes = l->readStr(l, buf, sizeof buf);
  if (p.strBytes == 0) {
    EXPECT_STREQ(buf, "untouched");
  }
  p.inner = l->findBlk(l, kAlphaOrBeta);
  // The first end answers the inner search and the second the outer one. Both are due even if the
  // searches found nothing, and only then does the next search run at the top level.
  l->endBlk(l);
  l->endBlk(l);
  p.next = l->findBlk(l, kAlphaOrBeta);
  l->endBlk(l);
  // Holds for every input, since unclosed blocks in the data must not leave the depth above zero
  // once the ends are made.
  EXPECT_EQ(load.depth(), 0);
  EXPECT_TRUE(load.searchesBalanced());
  return p;
}

std::string header(const char *id, uint32_t length) {
  // Takes exactly four characters, so the ID must have at least that many.
  std::string h(id, 4);
  // Writes the highest byte first: a length of 15 becomes 00 00 00 0F.
  for (int shift = 24; shift >= 0; shift -= 8)
    h.push_back(static_cast<char>(length >> shift));
  return h;
}

std::string bin(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto &part : parts)
    out += part;
  return out;
}

// The length is given because the text starts with zero bytes and would otherwise end up empty.
// These constants must stay above kBadInputs, which copies them while it is initialized in order
// of definition.
const std::string kFive("\0\0\0\5", 4);
const std::string kHi("hi\0", 3);
// Contains a zero byte, so its users must take the size from sizeof, less the terminating zero,
// and not from strlen.
const char kGarbage[] = "%$\0\xff 12 {\x01\x02}\"\\";

struct BadInput {
  const char *name;
  IoMode mode;
  std::string input;
  // In the order of the fields of Probe: outer ID, integers read, string bytes, inner ID, next ID.
  Probe expected;
};

void PrintTo(const BadInput &c, std::ostream *os) { *os << c.name; }

class IoLoadStateBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(IoLoadStateBadInput, GivesADefinedResult) {
  EXPECT_EQ(probe(GetParam().mode, GetParam().input), GetParam().expected);
}

// In the well-formed binary case 15 is 4 for the integer, 3 for "hi" and 8 for an empty inner
// header. A header whose length runs past the data, such as 8 with 4 bytes left, is not entered.
// If only the inner length is wrong, the length of Alpha still leads to the Beta behind it. Text
// has no lengths to fall back on, so an open string costs everything after it. 99999999999 exceeds
// INT32_MAX and is left unread, which also blocks readStr, but findBlk skips it and reaches Beta.
const BadInput kBadInputs[] = {
    {"BinaryWellFormed",
     IoMode::Binary,
     bin({header("ALPH", 15), kFive, kHi, header("BETA", 0),
          header("BETA", 0)}),
     {kAlpha, 1, 3, kBeta, kBeta}},
    {"BinaryEmpty", IoMode::Binary, "", {0, 0, 0, 0, 0}},
    {"BinaryShortHeader",
     IoMode::Binary,
     header("ALPH", 0).substr(0, 7),
     {0, 0, 0, 0, 0}},
    {"BinaryTruncatedContent",
     IoMode::Binary,
     bin({header("ALPH", 8), kFive}),
     {0, 0, 0, 0, 0}},
    {"BinaryHugeLength",
     IoMode::Binary,
     bin({header("ALPH", 0xFFFFFFFF), kFive}),
     {0, 0, 0, 0, 0}},
    {"BinaryWrongId",
     IoMode::Binary,
     bin({header("WXYZ", 4), kFive}),
     {0, 0, 0, 0, 0}},
    {"BinaryStringWithoutTerminator",
     IoMode::Binary,
     bin({header("ALPH", 3), "abc", header("BETA", 0)}),
     {kAlpha, 0, 0, 0, kBeta}},
    {"BinaryInnerLengthPastParent",
     IoMode::Binary,
     bin({header("ALPH", 15), kFive, kHi, header("BETA", 100),
          header("BETA", 0)}),
     {kAlpha, 1, 3, 0, kBeta}},
    {"TextWellFormed",
     IoMode::Text,
     "{ Alpha 5 \"hi\" { Beta 1 } } { Beta }",
     {kAlpha, 1, 3, kBeta, kBeta}},
    {"TextEmpty", IoMode::Text, "", {0, 0, 0, 0, 0}},
    {"TextWrongToken", IoMode::Text, "{ Gamma 5 \"hi\" }", {0, 0, 0, 0, 0}},
    {"TextUnterminatedString",
     IoMode::Text,
     "{ Alpha 5 \"hi } { Beta }",
     {kAlpha, 1, 0, 0, 0}},
    {"TextLineBreakInString",
     IoMode::Text,
     "{ Alpha \"a\nb\" } { Beta }",
     {kAlpha, 0, 0, 0, 0}},
    {"TextMissingClose",
     IoMode::Text,
     "{ Alpha 7 { Beta 1 2",
     {kAlpha, 1, 0, kBeta, 0}},
    {"TextStrayClose", IoMode::Text, "} { Alpha }", {0, 0, 0, 0, 0}},
    {"TextNumberOutOfRange",
     IoMode::Text,
     "{ Alpha 99999999999 \"s\" { Beta } }",
     {kAlpha, 0, 0, kBeta, 0}},
    {"TextUnnamedBlocks",
     IoMode::Text,
     "{ } { { Alpha } } { Beta } {",
     {kBeta, 0, 0, 0, 0}},
    {"TextGarbage",
     IoMode::Text,
     std::string(kGarbage, sizeof kGarbage - 1),
     {0, 0, 0, 0, 0}},
};

// The names become part of the test names, so they must be unique and use no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Cases, IoLoadStateBadInput,
                         ::testing::ValuesIn(kBadInputs),
                         [](const auto &info) { return info.param.name; });

// Settings as the module stores them, as seeds for mutation.
std::vector<uint8_t> seedStream(IoMode mode) {
  SaveState save(mode);
  const LWSaveState *s = save.api();
  const LWBlockIdent library = {LWID_('P', 'D', 'L', 'B'), "PluginDataLib"};
  const LWBlockIdent param = {LWID_('P', 'D', 'P', 'R'), "PluginDataParam"};
  const LWBlockIdent vparam = {LWID_('V', 'P', 'R', 'M'), "Vparam"};
  const int32_t version = 256, count = 2, value = -7;
  const uint32_t kind = 0x50494E54;
  // The six bytes not listed are zero.
  const uint8_t raw[8] = {0x3F, 0xF0};
  const float reals[] = {0.5f, -2.0f};
  s->writeI4(s, &version, 1);
  s->beginBlk(s, &library, 0);
  s->writeI4(s, &count, 1);
  s->beginBlk(s, &param, 0);
  s->writeStr(s, "fpix");
  s->writeU4(s, &kind, 1);
  s->writeI4(s, &value, 1);
  s->endBlk(s);
  s->beginBlk(s, &param, 0);
  // The quotes make the text seed contain escapes, which gives the mutations a place to break
  // them.
  s->writeStr(s, "shadow \"q\"");
  s->writeU4(s, &kind, 1);
  s->writeU1(s, raw, 8);
  s->beginBlk(s, &vparam, 1);
  s->writeFP(s, reals, 2);
  s->endBlk(s);
  s->endBlk(s);
  s->endBlk(s);
  return save.bytes();
}

std::vector<uint8_t> mutate(std::vector<uint8_t> data, std::mt19937 &rng) {
  // The upper bound is included: pick(3) gives 0 to 3, so a buffer gets one to four edits.
  auto pick = [&](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n)(rng);
  };
  // sizeof counts the terminating zero too, so the last usable index is sizeof minus 2, here 20
  // for 21 characters.
  const char alphabet[] = "{}\"\\ \n0123456789-.e#x";
  for (size_t edits = 1 + pick(3); edits > 0; --edits) {
    // May equal the size, which means the end: an insertion there appends, and an overwrite has to
    // be skipped.
    size_t at = pick(data.size());
    switch (pick(4)) {
    case 0: // truncate
      data.resize(at);
      break;
    case 1: // overwrite a byte
      if (at < data.size())
        data[at] = static_cast<uint8_t>(rng());
      break;
    case 2: // insert a byte of the text syntax
      data.insert(data.begin() + at,
                  static_cast<uint8_t>(alphabet[pick(sizeof alphabet - 2)]));
      break;
    case 3: // drop a few bytes
      // Removes 0 to 4 bytes. The end is capped at the size, since near the end of the data there
      // may be fewer left.
      data.erase(data.begin() + at,
                 data.begin() + std::min(data.size(), at + pick(4)));
      break;
    default: // repeat a stretch
      data.insert(data.begin() + at, data.begin() + pick(at),
                  data.begin() + at);
      break;
    }
  }
  return data;
}

TEST(IoLoadStateFuzz, SurvivesMutatedAndRandomBuffers) {
  const std::vector<uint8_t> seeds[] = {seedStream(IoMode::Binary),
                                        seedStream(IoMode::Text)};
  // A fixed seed gives the same buffers on each run with the same standard library, so a failing
  // round can be repeated.
  std::mt19937 rng(20240611);
  // The seeds go through undamaged first, so a fault in the plain path shows before any mutation.
  for (const auto &seed : seeds)
    exerciseLoadState(seed.data(), seed.size());
  exerciseLoadState(nullptr, 0);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> data;
    // Of every four rounds, two mutate the binary seed, one mutates the text seed and one uses 0
    // to 63 random bytes. In 3000 rounds that is 1500, 750 and 750.
    if (round % 4 == 3) {
      data.resize(rng() % 64);
      for (auto &b : data)
        b = static_cast<uint8_t>(rng());
    } else {
      data = mutate(seeds[round % 2], rng);
    }
    exerciseLoadState(data.data(), data.size());
  }
}

} // namespace
} // namespace umbrafold::host
