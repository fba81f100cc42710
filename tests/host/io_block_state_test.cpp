// Save and load states: round trips, layouts, block searches and the count
// semantics of the readers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/io/block_state.h"

namespace umbrafold::host {
namespace {

// Writes values and nested blocks with SaveState, reads them back with LoadState, and checks
// counts, values and depth after the calls. Both classes hand out a table of C functions through
// api(), and those functions take the table itself as their first argument. Most cases run in
// binary and in text mode from the same code, while the layout and text tests pin down the exact
// output and the token rules. A LoadState moves forward only, so reads must follow the order of
// the writes. An endBlk is due after a findBlk whether or not the search found anything, and
// searchesBalanced() reports on that pairing.
constexpr LWID kAlpha = LWID_('A', 'L', 'P', 'H');
constexpr LWID kBeta = LWID_('B', 'E', 'T', 'A');
constexpr LWID kGamma = LWID_('G', 'A', 'M', 'M');
constexpr LWID kOther = LWID_('O', 'T', 'H', 'R');
constexpr LWBlockIdent kAlphaId = {kAlpha, "Alpha"};
constexpr LWBlockIdent kBetaId = {kBeta, "Beta"};
constexpr LWBlockIdent kGammaId = {kGamma, "Gamma"};
constexpr LWBlockIdent kOtherId = {kOther, "Other"};

using IdentList = std::array<LWBlockIdent, 2>;
// The zero ID ends the list that findBlk walks. The array is a temporary at the call sites, so the
// pointer from data() holds only until the end of that full expression, which is long enough for
// the findBlk call it is passed to.
IdentList only(LWBlockIdent ident) { return {ident, {0, nullptr}}; }

std::vector<uint8_t> bytesOf(const std::string &s) {
  return {s.begin(), s.end()};
}

// Compares the stored bytes, because == would call 0.0f and -0.0f equal and a NaN different from
// itself. N is deduced from both arrays, so arrays of different lengths do not compile.
template <class T, size_t N> bool sameBits(const T (&a)[N], const T (&b)[N]) {
  return std::memcmp(a, b, sizeof a) == 0;
}

class IoBlockState : public ::testing::TestWithParam<IoMode> {
protected:
  LoadState reload(const SaveState &save) {
    // The bytes carry no mark that this helper checks, so the mode must be the one the SaveState
    // was made with. Both take it from GetParam().
    return LoadState(GetParam(), save.bytes());
  }
};

INSTANTIATE_TEST_SUITE_P(BothModes, IoBlockState,
                         ::testing::Values(IoMode::Binary, IoMode::Text),
                         [](const auto &info) {
                           // gtest accepts only letters, digits and underscores here, and the two
                           // names must differ.
                           return info.param == IoMode::Text ? "Text"
                                                             : "Binary";
                         });

TEST_P(IoBlockState, EveryValueKindReadsBackBitExact) {
  using F = std::numeric_limits<float>;
  const int8_t i1[] = {-128, -1, 0, 127};
  const int16_t i2[] = {-32768, -2, 32767};
  const int32_t i4[] = {-5, INT32_MIN, -1, INT32_MAX};
  const uint8_t u1[] = {0, 128, 255};
  const uint16_t u2[] = {0, 65535};
  const uint32_t u4[] = {0, 0x80000000u, UINT32_MAX};
  // Values that a decimal text form loses easily: the sign of zero, a denormal, the infinities,
  // NaN, and fractions such as 0.1f that need enough digits to come back as the same float.
  // -16777217 has no float of its own and is already rounded to -16777216 in this array, so that
  // is the value that must return.
  const float fp[] = {0.0f,
                      -0.0f,
                      F::denorm_min(),
                      -F::min(),
                      F::max(),
                      F::lowest(),
                      F::infinity(),
                      -F::infinity(),
                      0.1f,
                      1.0f / 3.0f,
                      std::nextafter(1.0f, 2.0f),
                      -16777217.0f,
                      F::quiet_NaN()};
  // The empty string must differ from no string at all. The others hold characters that the text
  // form has to escape, a byte that is never valid UTF-8 (0xff), and a comment sign and braces
  // that must stay plain text inside quotes.
  const char *strings[] = {"", "plain", "q\"uote\\back\nnew\ttab\rret",
                           "\x01\x1f\x7f\xc3\xa9\xff", "# {not} a block"};

  SaveState save(GetParam());
  const LWSaveState *s = save.api();
  // Values may stand outside any block. They have to be read before the first findBlk, which would
  // skip them on its way to a block.
  s->writeI1(s, i1, 4); // at depth 0
  s->beginBlk(s, &kAlphaId, 0);
  s->writeI2(s, i2, 3);
  s->writeI4(s, i4, 4);
  s->writeU1(s, u1, 3);
  // The last argument is 1 for a block without child blocks. In text mode that puts the whole
  // block on one line, so the strings with line breaks are tested in that form too.
  s->beginBlk(s, &kBetaId, 1);
  EXPECT_EQ(s->depth(s), 2);
  s->writeU2(s, u2, 2);
  s->writeU4(s, u4, 3);
  for (const char *str : strings)
    s->writeStr(s, str);
  s->endBlk(s);
  s->writeFP(s, fp, std::size(fp));
  s->endBlk(s);
  EXPECT_EQ(save.depth(), 0);

  LoadState load = reload(save);
  const LWLoadState *l = load.api();
  int8_t i1r[4];
  int16_t i2r[3];
  int32_t i4r[4];
  uint8_t u1r[3];
  uint16_t u2r[2];
  uint32_t u4r[3];
  float fpr[std::size(fp)];
  // Binary data holds no types or counts between the values, so the reads must repeat the widths
  // and order of the writes exactly. One wrong width would shift all that follows.
  EXPECT_EQ(l->readI1(l, i1r, 4), 4);
  EXPECT_EQ(l->findBlk(l, only(kAlphaId).data()), kAlpha);
  EXPECT_EQ(l->readI2(l, i2r, 3), 3);
  EXPECT_EQ(l->readI4(l, i4r, 4), 4);
  EXPECT_EQ(l->readU1(l, u1r, 3), 3);
  EXPECT_EQ(l->findBlk(l, only(kBetaId).data()), kBeta);
  EXPECT_EQ(l->depth(l), 2);
  EXPECT_EQ(l->readU2(l, u2r, 2), 2);
  EXPECT_EQ(l->readU4(l, u4r, 3), 3);
  for (const char *str : strings) {
    char buf[64];
    // The count includes the terminating zero: 1 for the empty string and 6 for "plain". That
    // leaves 0 free to mean that no string was there.
    EXPECT_EQ(l->readStr(l, buf, sizeof buf),
              static_cast<int>(std::strlen(str)) + 1);
    EXPECT_STREQ(buf, str);
  }
  // Leaving Beta puts the reader just behind it but still inside Alpha, where the floats follow.
  l->endBlk(l);
  EXPECT_EQ(l->readFP(l, fpr, std::size(fp)), static_cast<int>(std::size(fp)));
  l->endBlk(l);
  EXPECT_TRUE(sameBits(i1r, i1));
  EXPECT_TRUE(sameBits(i2r, i2));
  EXPECT_TRUE(sameBits(i4r, i4));
  EXPECT_TRUE(sameBits(u1r, u1));
  EXPECT_TRUE(sameBits(u2r, u2));
  EXPECT_TRUE(sameBits(u4r, u4));
  EXPECT_TRUE(sameBits(fpr, fp));
  EXPECT_EQ(load.depth(), 0);
  EXPECT_TRUE(load.searchesBalanced());
}

// Alpha { Other { Beta { 9 } } Beta { 5 Gamma { } } } Gamma { 7 }
std::vector<uint8_t> nestedBlocks(IoMode mode) {
  SaveState save(mode);
  const LWSaveState *s = save.api();
  // Three different numbers, so that the value a test reads tells which block it has entered: 9
  // and 5 are in the two Betas, 7 is in the Gamma at the top level.
  const int32_t nine = 9, five = 5, seven = 7;
  s->beginBlk(s, &kAlphaId, 0);
  s->beginBlk(s, &kOtherId, 0);
  s->beginBlk(s, &kBetaId, 1);
  s->writeI4(s, &nine, 1);
  s->endBlk(s);
  s->endBlk(s);
  s->beginBlk(s, &kBetaId, 0);
  s->writeI4(s, &five, 1);
  s->beginBlk(s, &kGammaId, 0);
  s->endBlk(s);
  s->endBlk(s);
  s->endBlk(s);
  s->beginBlk(s, &kGammaId, 0);
  s->writeI4(s, &seven, 1);
  s->endBlk(s);
  return save.bytes();
}

TEST_P(IoBlockState, FindBlkSkipsUnknownAndNestedBlocks) {
  LoadState load(GetParam(), nestedBlocks(GetParam()));
  const LWLoadState *l = load.api();
  // One search may accept several IDs. The first block at the current level that matches any entry
  // is entered, and its ID is the answer.
  const LWBlockIdent betaOrGamma[] = {kBetaId, kGammaId, {0, nullptr}};
  int32_t value = 0;

  // Beta and Gamma inside Alpha are not at this level.
  EXPECT_EQ(l->findBlk(l, betaOrGamma), kGamma);
  EXPECT_EQ(l->depth(l), 1);
  EXPECT_EQ(l->readI4(l, &value, 1), 1);
  // A 9 or 5 here would mean that the search had gone down into Alpha instead of skipping it as a
  // whole.
  EXPECT_EQ(value, 7);
  l->endBlk(l);
  EXPECT_EQ(l->depth(l), 0);

  // A search does not wrap round to the start, so a block that was passed over is lost to later
  // searches on this LoadState.
  EXPECT_EQ(l->findBlk(l, only(kAlphaId).data()), 0u); // already passed
  l->endBlk(l);
  EXPECT_EQ(l->depth(l), 0);
  EXPECT_TRUE(load.searchesBalanced());
}

TEST_P(IoBlockState, EndBlkLeavesTheEnteredBlockAndIgnoresFailedSearches) {
  LoadState load(GetParam(), nestedBlocks(GetParam()));
  const LWLoadState *l = load.api();
  int32_t value = 0;

  ASSERT_EQ(l->findBlk(l, only(kAlphaId).data()), kAlpha);
  ASSERT_EQ(l->findBlk(l, only(kBetaId).data()), kBeta); // skips Other
  EXPECT_EQ(l->readI4(l, &value, 1), 1);
  // The 5 shows that the Beta inside Other, which holds 9, was not taken for a child of Alpha.
  EXPECT_EQ(value, 5);
  l->endBlk(l); // skips Gamma inside Beta
  // The search has to stop at the end of Alpha. Running on would bring the reader among the
  // top-level blocks while depth still counts Alpha as open.
  EXPECT_EQ(l->findBlk(l, only(kBetaId).data()), 0u);
  EXPECT_EQ(l->depth(l), 1);
  value = -1;
  EXPECT_EQ(l->readI4(l, &value, 1), 0); // at the end of Alpha
  EXPECT_EQ(value, -1);
  l->endBlk(l); // answers the failed search: still inside Alpha
  EXPECT_EQ(l->depth(l), 1);
  // Ends answer searches in reverse order: the one before this belonged to the failed search, so
  // this one belongs to the search that entered Alpha.
  l->endBlk(l);
  EXPECT_EQ(l->depth(l), 0);
  EXPECT_EQ(l->findBlk(l, only(kGammaId).data()), kGamma);
  EXPECT_EQ(l->readI4(l, &value, 1), 1);
  EXPECT_EQ(value, 7);
  l->endBlk(l);
  // The failed search for a second Beta counts as well: Alpha, Beta, Beta again and Gamma make
  // four, each with its own end.
  EXPECT_EQ(load.blockSearches(), 4);
  EXPECT_EQ(load.blockEnds(), 4);
  EXPECT_TRUE(load.searchesBalanced());
}

TEST_P(IoBlockState, ReadersDeliverOnlyWhatIsLeftInTheBlock) {
  SaveState save(GetParam());
  const LWSaveState *s = save.api();
  // The 30 is written behind both blocks. It must not turn up in a read inside Alpha, however many
  // values that read asks for.
  const int32_t pair[] = {10, 20}, after = 30;
  const uint8_t three[] = {1, 2, 3};
  s->beginBlk(s, &kAlphaId, 0);
  s->writeI4(s, pair, 2);
  s->endBlk(s);
  s->beginBlk(s, &kBetaId, 0);
  s->writeU1(s, three, 3);
  s->endBlk(s);
  s->writeI4(s, &after, 1);

  LoadState load = reload(save);
  const LWLoadState *l = load.api();
  // The -1 entries show which elements a short read has left alone: asking for 5 delivers 10 and
  // 20 and must not touch the other three.
  int32_t values[5] = {-1, -1, -1, -1, -1};
  l->findBlk(l, only(kAlphaId).data());
  EXPECT_EQ(l->readI4(l, values, 5), 2);
  EXPECT_EQ(l->readI4(l, values + 2, 1), 0);
  EXPECT_EQ(std::vector<int32_t>(values, values + 5),
            (std::vector<int32_t>{10, 20, -1, -1, -1}));
  l->endBlk(l);

  l->findBlk(l, only(kBetaId).data());
  // Only binary runs short here. In text mode the same content is the tokens 1 2 3, which would
  // read well as wider integers or floats and leave nothing for the checks below.
  if (GetParam() == IoMode::Binary) { // 3 bytes left: too few for these
    int32_t wide = -1;
    float real = -1.0f;
    EXPECT_EQ(l->readI4(l, &wide, 1), 0);
    EXPECT_EQ(l->readFP(l, &real, 1), 0);
    EXPECT_EQ(wide, -1);
    EXPECT_EQ(real, -1.0f);
  }
  char buf[4] = "xy";
  // There is no string in either mode: in binary the bytes 1 2 3 have no terminating zero before
  // the block ends, and in text the next token is a number.
  EXPECT_EQ(l->readStr(l, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "xy");
  uint8_t bytes[4] = {};
  // All three bytes are still there, so the failed reads before this one consumed nothing.
  EXPECT_EQ(l->readU1(l, bytes, 4), 3);
  l->endBlk(l);
  EXPECT_EQ(l->readI4(l, values, 5), 1);
  EXPECT_EQ(values[0], 30);
  EXPECT_EQ(l->readI4(l, values, 0), 0);
  // A negative count must be caught before it becomes an unsigned size, where -3 would turn into a
  // huge number.
  EXPECT_EQ(l->readI4(l, values, -3), 0);
}

TEST_P(IoBlockState, ReadStrTruncatesButConsumesTheWholeString) {
  SaveState save(GetParam());
  const LWSaveState *s = save.api();
  const uint8_t tail = 42;
  s->writeStr(s, "abcdef");
  s->writeStr(s, "xy");
  s->writeStr(s, "z");
  s->writeU1(s, &tail, 1);

  LoadState load = reload(save);
  const LWLoadState *l = load.api();
  char buf[8] = "-------";
  // Room for 4 gives three characters and the zero. The rest, "def", is dropped and not kept for
  // the next call, which therefore starts at "xy".
  EXPECT_EQ(l->readStr(l, buf, 4), 4);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(l->readStr(l, buf, 0), 0); // no room: nothing consumed
  // Room for the zero alone: "xy" is consumed, the buffer becomes empty, and the count is 1.
  EXPECT_EQ(l->readStr(l, buf, 1), 1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(l->readStr(l, buf, 2), 2);
  EXPECT_STREQ(buf, "z");
  uint8_t value = 0;
  // Reading 42 proves that the reader stands behind all three strings, including the two that were
  // cut.
  EXPECT_EQ(l->readU1(l, &value, 1), 1);
  EXPECT_EQ(value, tail);
  std::memcpy(buf, "keep", 5);
  // At the end of the data the answer is 0 and the buffer keeps its content, without even a zero
  // written at its start.
  EXPECT_EQ(l->readStr(l, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "keep");
}

TEST_P(IoBlockState, SearchBookkeeping) {
  std::vector<uint8_t> bytes = nestedBlocks(GetParam());
  {
    LoadState load(GetParam(), bytes);
    const LWLoadState *l = load.api();
    l->endBlk(l); // an end without a search
    EXPECT_EQ(load.blockEnds(), 1);
    EXPECT_EQ(load.blockSearches(), 0);
    EXPECT_FALSE(load.searchesBalanced());
    l->findBlk(l, only(kAlphaId).data());
    l->endBlk(l);
    // A later matched pair does not make up for the stray end: one search now stands against two
    // ends.
    EXPECT_FALSE(load.searchesBalanced());
  }
  {
    LoadState load(GetParam(), bytes);
    const LWLoadState *l = load.api();
    l->findBlk(l, only(kOtherId).data()); // fails at the top level
    // A failed search is still owed an end, so the state counts as unbalanced until endBlk is
    // called.
    EXPECT_FALSE(load.searchesBalanced());
    l->endBlk(l);
    EXPECT_TRUE(load.searchesBalanced());
  }
}

TEST(IoBlockStateLayout, BinaryIsBigEndianWithBackPatchedLengths) {
  SaveState save(IoMode::Binary);
  const LWSaveState *s = save.api();
  const int16_t minusTwo = -2;
  const int32_t value = 258;
  const float one = 1.0f;
  s->writeI2(s, &minusTwo, 1);
  s->beginBlk(s, &kAlphaId, 0);
  s->writeStr(s, "hi");
  s->writeI4(s, &value, 1);
  s->beginBlk(s, &kBetaId, 1);
  s->endBlk(s);
  s->writeFP(s, &one, 1);
  s->endBlk(s);
  s->endBlk(s); // at depth 0: ignored
  // A length counts the content behind the 8-byte header, nested headers included: 3 for "hi" and
  // its zero, 4 for the integer, 8 for the header of Beta and 4 for the float make 19, or 0x13.
  // The I2 outside the blocks takes two bytes, without padding.
  const std::vector<uint8_t> expected = {
      0xFF, 0xFE,                                     // -2
      'A',  'L',  'P',  'H',  0x00, 0x00, 0x00, 0x13, // Alpha, 19 bytes
      'h',  'i',  0x00,                               // "hi"
      0x00, 0x00, 0x01, 0x02,                         // 258
      'B',  'E',  'T',  'A',  0x00, 0x00, 0x00, 0x00, // empty Beta
      0x3F, 0x80, 0x00, 0x00};                        // 1.0f
  EXPECT_EQ(save.bytes(), expected);
  EXPECT_EQ(save.api()->ioMode, LWIO_BINARY);
}

TEST(IoBlockStateLayout, TextIsIndentedOneWriteCallPerLine) {
  SaveState save(IoMode::Text);
  const LWSaveState *s = save.api();
  const int16_t pair[] = {-2, 7};
  const float reals[] = {0.1f, -1.5f};
  const uint8_t small[] = {1, 2};
  // The ID is that of Beta but the token is not. Text output shows the token, so "Leaf" must
  // appear and not BETA.
  const LWBlockIdent leaf = {kBeta, "Leaf"};
  const LWBlockIdent spaced = {kGamma, "two words"};
  // Without a token the writer falls back on the four letters of the ID, here OTHR.
  const LWBlockIdent noToken = {kOther, nullptr};
  s->writeI2(s, pair, 2);
  s->beginBlk(s, &kAlphaId, 0);
  s->writeStr(s, "a\"b\x01");
  s->writeFP(s, reals, 2);
  s->beginBlk(s, &leaf, 1);
  s->writeU1(s, small, 2);
  s->writeStr(s, "x");
  s->endBlk(s);
  s->beginBlk(s, &spaced, 0);
  s->beginBlk(s, &noToken, 0);
  s->endBlk(s);
  s->endBlk(s);
  s->endBlk(s);
  // Lines are indented by two spaces for each open block. Inside a leaf block the separate write
  // calls share the line with the braces. A token with a space is put in quotes, and the control
  // byte 1 becomes \x01.
  const std::string expected = "-2 7\n"
                               "{ Alpha\n"
                               "  \"a\\\"b\\x01\"\n"
                               "  0.1 -1.5\n"
                               "  { Leaf 1 2 \"x\" }\n"
                               "  { \"two words\"\n"
                               "    { OTHR\n"
                               "    }\n"
                               "  }\n"
                               "}\n";
  EXPECT_EQ(std::string(save.bytes().begin(), save.bytes().end()), expected);
  EXPECT_EQ(save.api()->ioMode, LWIO_ASCII);

  LoadState load(IoMode::Text, save.bytes());
  const LWLoadState *l = load.api();
  l->findBlk(l, only(kAlphaId).data());
  // On the way to this block the search passes a string, two floats and the leaf block.
  l->findBlk(l, only(spaced).data());
  EXPECT_EQ(l->findBlk(l, only(noToken).data()), kOther); // by its letters
}

TEST(IoBlockStateText, ReadersStopAtTheFirstTokenOfAnotherType) {
  LoadState load(IoMode::Text,
                 bytesOf("\"s\" 300\n1.5 -1 # comment\n{ Beta } 4"));
  const LWLoadState *l = load.api();
  int32_t i4 = 0;
  int16_t i2 = 0;
  int8_t i1 = 7;
  uint8_t u1 = 7;
  uint32_t u4 = 7;
  float fp = 0.0f;
  char buf[8];
  EXPECT_EQ(l->readI4(l, &i4, 1), 0); // a string is next
  EXPECT_EQ(l->readStr(l, buf, sizeof buf), 2);
  EXPECT_EQ(l->readStr(l, buf, sizeof buf), 0); // a number is next
  // A refused token stays where it is, so 300 can be tried again with a wider type: U1 ends at 255
  // and I1 at 127, while I2 takes it.
  EXPECT_EQ(l->readU1(l, &u1, 1), 0);           // 300 is out of range
  EXPECT_EQ(l->readI1(l, &i1, 1), 0);
  EXPECT_EQ(l->readI2(l, &i2, 1), 1);
  EXPECT_EQ(i2, 300);
  EXPECT_EQ(load.line(), 2);
  // Taking the 1 and leaving ".5" behind would corrupt the following reads, so the token is
  // accepted or refused as a whole.
  EXPECT_EQ(l->readI4(l, &i4, 1), 0); // 1.5 is not an integer
  EXPECT_EQ(l->readFP(l, &fp, 1), 1);
  EXPECT_EQ(fp, 1.5f);
  EXPECT_EQ(l->readU4(l, &u4, 1), 0); // -1 is not unsigned
  EXPECT_EQ(l->readI4(l, &i4, 1), 1);
  EXPECT_EQ(i4, -1);
  EXPECT_EQ(l->readFP(l, &fp, 1), 0); // a block is next
  EXPECT_EQ(l->readStr(l, buf, sizeof buf), 0);
  EXPECT_EQ(load.line(), 3);
  // Text blocks are matched by token. The token in the input is Beta, so this entry matches
  // although its ID belongs to another name, and the caller gets the ID it listed.
  const LWBlockIdent renamed[] = {{kOther, "Beta"}, {0, nullptr}};
  EXPECT_EQ(l->findBlk(l, renamed), kOther); // the list entry's ID
  l->endBlk(l);
  EXPECT_EQ(l->readI4(l, &i4, 1), 1);
  EXPECT_EQ(i4, 4);
  EXPECT_EQ(u1, 7); // not delivered: untouched
  EXPECT_EQ(i1, 7);
  EXPECT_EQ(u4, 7u);
}

TEST(IoBlockStateText, FindBlkSkipsLooseValues) {
  LoadState load(IoMode::Text,
                 bytesOf("1 \"two\" { Other { Alpha } } 3.5 { Alpha 6 }"));
  const LWLoadState *l = load.api();
  int32_t value = 0;
  EXPECT_EQ(l->findBlk(l, only(kAlphaId).data()), kAlpha);
  // The Alpha nested in Other is empty. Entering that one by mistake would give a count of 0 here
  // instead of 1.
  EXPECT_EQ(l->readI4(l, &value, 1), 1);
  EXPECT_EQ(value, 6);
  l->endBlk(l);
  EXPECT_TRUE(load.searchesBalanced());
}

} // namespace
} // namespace umbrafold::host
