/*
 * Checks how a table of named, typed settings is written to a block stream and read back, in
 * binary and in text mode. The data path is table to writePluginData, bytes, then readPluginData
 * into a second table, where entries are matched by key and kind. Settings supplies matching
 * tables over its own members, filled either with awkward sample values or with sentinels that
 * reveal what a load touched. Writer builds streams by hand that writePluginData would not
 * produce, such as ones with wrong counts or foreign blocks. The load helper also reports whether
 * the reader ended its block searches properly, which the stream relies on to keep its place.
 */
#include "params/plugin_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>

#include "host/io/block_state.h"

namespace umbrafold {
namespace {

using host::IoMode;
using host::LoadState;
using host::SaveState;

constexpr LWID kFakeValueBlock = LWID_('F', 'K', 'V', 'L');
// One array serves both directions: beginBlk is given the first entry, and findBlk takes the whole
// list up to the zero entry.
const LWBlockIdent kFakeValueIdent[] = {{kFakeValueBlock, "FakeValue"},
                                        {0, nullptr}};

// An element for PVPR and PVEV entries, storing itself in a block of its own.
class FakeValue : public PersistentValue {
public:
  int32_t number = 0;
  double fraction = 0.0;

  void save(const LWSaveState *s) override {
    s->beginBlk(s, kFakeValueIdent, 0);
    s->writeI4(s, &number, 1);
    writeDoubles(s, &fraction, 1);
    s->endBlk(s);
  }
  void load(const LWLoadState *l) override {
    // A search has to be answered by an end even when it finds nothing, so endBlk stands outside
    // the condition. On a miss both members keep their old values.
    if (l->findBlk(l, kFakeValueIdent) == kFakeValueBlock) {
      l->readI4(l, &number, 1);
      readDoubles(l, &fraction, 1);
    }
    l->endBlk(l);
  }
};

// The payload of the PUSR entry: a count and two doubles.
struct UserData {
  int32_t count = 0;
  double values[2] = {0, 0};
};
// Opens no block of its own: the payload goes into the setting's block, right behind the key and
// the kind.
void saveUser(const LWSaveState *s, void *data) {
  auto *u = static_cast<UserData *>(data);
  s->writeI4(s, &u->count, 1);
  writeDoubles(s, u->values, 2);
}
// Must read in the order saveUser writes. The returned counts are ignored, so where the stream
// ends early the remaining members simply keep what they had.
void loadUser(const LWLoadState *l, void *data) {
  auto *u = static_cast<UserData *>(data);
  l->readI4(l, &u->count, 1);
  readDoubles(l, u->values, 2);
}

// One setting of every kind, and one the stored data never holds.
struct Settings {
  int32_t ints[3] = {};
  uint32_t unsigneds[2] = {};
  float floats[3] = {};
  double doubles[6] = {};
  uint8_t bytes[4] = {};
  struct {
    // The guard follows directly behind the text in the same struct, so a load that wrote past the
    // 16 bytes would change it.
    char text[16] = {};
    char guard[8] = {};
  } str;
  UserData user;
  FakeValue values[2];
  // PVPR takes an array of pointers to the elements, whereas PVEV below takes an array of pairs of
  // a number and a pointer. Both kinds point back into this object.
  PersistentValue *valuePtrs[2] = {&values[0], &values[1]};
  FakeValue refValues[2];
  PersistentValueRef refs[2] = {{7, &refValues[0]}, {9, &refValues[1]}};
  int32_t absent = 0;

  // A copy would still point at the values of the object it was copied from, through valuePtrs and
  // refs.
  Settings(const Settings &) = delete;
  explicit Settings(bool sample) {
    if (sample)
      fillSample();
    else
      fillSentinels();
  }

  void fillSample() {
    // The extremes of the range, with -1 between them for the sign.
    const int32_t i[] = {INT32_MIN, -1, INT32_MAX};
    std::copy(std::begin(i), std::end(i), ints);
    unsigneds[0] = 0xFFFFFFFFu;
    unsigneds[1] = 3;
    const float f[] = {0.1f, -0.0f, 3.4e38f};
    std::copy(std::begin(f), std::end(f), floats);
    // Values that a careless conversion would lose: 0.1 has no exact binary form, -0.0 compares
    // equal to 0.0, and the last is a NaN with a payload in its low bits, which would be gone if
    // it were stored as just "nan".
    const double d[] = {0.1,
                        -0.0,
                        1e308,
                        std::numeric_limits<double>::denorm_min(),
                        -std::numeric_limits<double>::infinity(),
                        std::bit_cast<double>(0x7FF80000DEADBEEFull)};
    std::copy(std::begin(d), std::end(d), doubles);
    // Both sides of the sign bit, in case a byte passes through a signed char.
    const uint8_t b[] = {0, 0x7F, 0x80, 0xFF};
    std::copy(std::begin(b), std::end(b), bytes);
    // The space matters in text mode, where a reader that splits at blanks would deliver just
    // "two".
    std::strcpy(str.text, "two words");
    user = {5, {2.5, -1e-10}};
    values[0].number = 11;
    values[0].fraction = 1.0 / 3.0;
    values[1].number = 12;
    values[1].fraction = 0.2;
    refValues[0].number = 21;
    refValues[0].fraction = 0.7;
    refValues[1].number = 22;
    refValues[1].fraction = 1e-300;
    absent = 99;
  }
  // None of the sample values is 42, so a 42 found after a load means that the element was not
  // delivered.
  void fillSentinels() {
    std::fill(std::begin(ints), std::end(ints), 42);
    std::fill(std::begin(unsigneds), std::end(unsigneds), 42u);
    std::fill(std::begin(floats), std::end(floats), 42.0f);
    std::fill(std::begin(doubles), std::end(doubles), 42.0);
    std::fill(std::begin(bytes), std::end(bytes), uint8_t(42));
    std::strcpy(str.text, "sentinel");
    // All eight characters are G with no terminator, so the tests have to compare the guard with
    // an explicit length.
    std::fill(std::begin(str.guard), std::end(str.guard), 'G');
    user = {42, {42.0, 42.0}};
    for (FakeValue *v :
         {&values[0], &values[1], &refValues[0], &refValues[1]}) {
      v->number = 42;
      v->fraction = 42.0;
    }
    absent = 42;
  }

  // withAbsent adds the setting that the stored data does not hold.
  std::vector<PluginDataParam> table(bool withAbsent) {
    // The rows point into this object, which must outlive the table. For arrays the count is the
    // number of elements, while for PSTR it is the capacity of the buffer in bytes.
    std::vector<PluginDataParam> t = {
        {"ints", PINT, ints, 3, nullptr, nullptr},
        {"unsigneds", PUNT, unsigneds, 2, nullptr, nullptr},
        {"floats", PFLT, floats, 3, nullptr, nullptr},
        {"doubles", PDBL, doubles, 6, nullptr, nullptr},
        {"bytes", PBIN, bytes, 4, nullptr, nullptr},
        {"str", PSTR, str.text, int32_t(sizeof str.text), nullptr, nullptr},
        {"user", PUSR, &user, 1, &saveUser, &loadUser},
        {"values", PVPR, valuePtrs, 2, nullptr, nullptr},
        {"refs", PVEV, refs, 2, nullptr, nullptr},
    };
    if (withAbsent)
      t.push_back({"absent", PINT, &absent, 1, nullptr, nullptr});
    // A null key ends the table. It has to come last, behind the optional row.
    t.push_back({nullptr, 0, nullptr, 0, nullptr, nullptr});
    return t;
  }
};

// Compares memory because == would call -0.0 and 0.0 equal and a NaN different from itself.
template <typename T> bool sameBits(const T &a, const T &b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Every element, compared bit for bit.
void expectSameSettings(const Settings &a, const Settings &b) {
  EXPECT_TRUE(sameBits(a.ints, b.ints));
  EXPECT_TRUE(sameBits(a.unsigneds, b.unsigneds));
  EXPECT_TRUE(sameBits(a.floats, b.floats));
  EXPECT_TRUE(sameBits(a.doubles, b.doubles));
  EXPECT_TRUE(sameBits(a.bytes, b.bytes));
  EXPECT_STREQ(a.str.text, b.str.text);
  EXPECT_EQ(a.user.count, b.user.count);
  EXPECT_TRUE(sameBits(a.user.values, b.user.values));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(a.values[i].number, b.values[i].number);
    EXPECT_TRUE(sameBits(a.values[i].fraction, b.values[i].fraction));
    EXPECT_EQ(a.refValues[i].number, b.refValues[i].number);
    EXPECT_TRUE(sameBits(a.refValues[i].fraction, b.refValues[i].fraction));
  }
}

std::vector<uint8_t> save(IoMode mode, const PluginDataParam *table) {
  SaveState state(mode);
  writePluginData(state.api(), table);
  // A depth of 0 means that each block opened while writing was closed again.
  EXPECT_EQ(state.depth(), 0);
  return state.bytes();
}

// Reads the bytes into the table; true when every block search was answered
// by exactly one block end.
bool load(IoMode mode, std::vector<uint8_t> bytes,
          const PluginDataParam *table) {
  LoadState state(mode, std::move(bytes));
  readPluginData(state.api(), table);
  return state.searchesBalanced();
}

// Writes a stream by hand, through the save state's own calls.
class Writer {
public:
  // state_ is declared before s_ and so is initialised first, as s_ comes from it. The calls chain
  // by reference, which keeps both in the one object.
  explicit Writer(IoMode mode) : state_(mode), s_(state_.api()) {}
  Writer &begin(LWID id, const char *token) {
    const LWBlockIdent ident = {id, token};
    s_->beginBlk(s_, &ident, 0);
    return *this;
  }
  Writer &end() {
    s_->endBlk(s_);
    return *this;
  }
  Writer &i4(int32_t v) {
    s_->writeI4(s_, &v, 1);
    return *this;
  }
  Writer &u4(uint32_t v) {
    s_->writeU4(s_, &v, 1);
    return *this;
  }
  Writer &str(const char *v) {
    s_->writeStr(s_, v);
    return *this;
  }
  // Leaves the block open so that settings can follow, and the caller closes it with end(). The
  // count is written as given and not checked against what follows, which lets tests announce too
  // many or too few.
  Writer &library(int32_t n) {
    return begin(kPluginDataLibBlock, "PluginDataLib").i4(n);
  }
  // Also left open: the payload goes behind the kind, and then end() closes the setting.
  Writer &setting(const char *key, uint32_t kind) {
    return begin(kPluginDataParamBlock, "PluginDataParam").str(key).u4(kind);
  }
  Writer &intSetting(const char *key, int32_t v) {
    return setting(key, PINT).i4(v).end();
  }
  std::vector<uint8_t> bytes() const { return state_.bytes(); }

private:
  SaveState state_;
  const LWSaveState *s_;
};

class PluginData : public ::testing::TestWithParam<IoMode> {};

INSTANTIATE_TEST_SUITE_P(BothModes, PluginData,
                         ::testing::Values(IoMode::Binary, IoMode::Text),
                         [](const auto &info) {
                           return info.param == IoMode::Binary ? "Binary"
                                                               : "Text";
                         });

TEST_P(PluginData, RoundTripRestoresEveryKindExactly) {
  Settings saved(true), loaded(false);
  // The vector from table() is a temporary, but it lives until the end of the whole statement, so
  // data() stays valid during the call.
  const std::vector<uint8_t> bytes =
      save(GetParam(), saved.table(false).data());
  // The loaded table has one row more than the stored one, so a row without a counterpart must be
  // left alone and must not disturb the others.
  EXPECT_TRUE(load(GetParam(), bytes, loaded.table(true).data()));
  expectSameSettings(saved, loaded);
  EXPECT_EQ(loaded.absent, 42);
  EXPECT_EQ(std::string(loaded.str.guard, 8), "GGGGGGGG");
}

TEST_P(PluginData, SettingsMatchByExactKeyAndKind) {
  // Stored in another order than the table below and with an unknown key in the middle. The later
  // settings can be found only if the reader skips what it doesn't use up to the end of its block.
  const std::vector<uint8_t> bytes = Writer(GetParam())
                                         .library(5)
                                         .intSetting("RType", 5)
                                         .intSetting("norm_err", 7)
                                         .setting("newer_key", PDBL)
                                         .end()
                                         .intSetting("fpix", 9)
                                         .intSetting("v", 3)
                                         .end()
                                         .bytes();
  int32_t rtype = 1, fpix = 0, vInt = 0;
  double normErr = 0.25, distErr = 0.5, vDouble = 0.75;
  // "v" appears twice with different kinds. Stopping at the first row of that name would meet
  // PDBL, reject the stored PINT and leave vInt at 0.
  const PluginDataParam table[] = {
      {"rtype", PINT, &rtype, 1, nullptr, nullptr},
      {"norm_err", PDBL, &normErr, 1, nullptr, nullptr},
      {"dist_err", PDBL, &distErr, 1, nullptr, nullptr},
      {"v", PDBL, &vDouble, 1, nullptr, nullptr},
      {"fpix", PINT, &fpix, 1, nullptr, nullptr},
      {"v", PINT, &vInt, 1, nullptr, nullptr},
      {nullptr, 0, nullptr, 0, nullptr, nullptr}};
  EXPECT_TRUE(load(GetParam(), bytes, table));
  EXPECT_EQ(rtype, 1);      // letter case differs
  EXPECT_EQ(normErr, 0.25); // kind differs
  EXPECT_EQ(distErr, 0.5);  // not stored
  EXPECT_EQ(fpix, 9);
  EXPECT_EQ(vInt, 3); // the entry of matching kind, not the first "v"
  EXPECT_EQ(vDouble, 0.75);
}

TEST_P(PluginData, StreamShapesAreReadAsFarAsTheyGo) {
  // fpix and rtype are the values expected after the load; 0 means not read, as both variables
  // start at 0.
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    int32_t fpix, rtype;
  };
  const IoMode m = GetParam();
  // The count is an upper limit and no promise. A million announced with one stored ends when no
  // further setting is found, 1 announced with two stored reads just the first, and -5 reads none.
  // Foreign blocks don't use up the count, so with 2 announced both settings are still reached. A
  // setting without a kind does no harm to the one behind it.
  const Case cases[] = {
      {"no library block",
       Writer(m).begin(LWID_('O', 'T', 'H', 'R'), "Other").i4(1).end().bytes(),
       0, 0},
      {"more settings announced than stored",
       Writer(m).library(1000000).intSetting("fpix", 4).end().bytes(), 4, 0},
      {"foreign blocks between settings",
       Writer(m)
           .library(2)
           .begin(LWID_('O', 'T', 'H', 'R'), "Other")
           .end()
           .intSetting("fpix", 4)
           .intSetting("rtype", 3)
           .end()
           .bytes(),
       4, 3},
      {"negative count",
       Writer(m).library(-5).intSetting("fpix", 4).end().bytes(), 0, 0},
      {"fewer settings announced than stored",
       Writer(m)
           .library(1)
           .intSetting("fpix", 4)
           .intSetting("rtype", 3)
           .end()
           .bytes(),
       4, 0},
      {"setting without a kind",
       Writer(m)
           .library(2)
           .begin(kPluginDataParamBlock, "PluginDataParam")
           .str("fpix")
           .end()
           .intSetting("rtype", 3)
           .end()
           .bytes(),
       0, 3},
  };
  for (const Case &c : cases) {
    int32_t fpix = 0, rtype = 0;
    const PluginDataParam table[] = {
        {"fpix", PINT, &fpix, 1, nullptr, nullptr},
        {"rtype", PINT, &rtype, 1, nullptr, nullptr},
        {nullptr, 0, nullptr, 0, nullptr, nullptr}};
    LoadState state(m, c.bytes);
    readPluginData(state.api(), table);
    // Checked for the odd shapes too, since this is where a search that finds nothing is most
    // easily left without its end.
    EXPECT_TRUE(state.searchesBalanced()) << c.what;
    EXPECT_EQ(fpix, c.fpix) << c.what;
    EXPECT_EQ(rtype, c.rtype) << c.what;
  }
}

TEST_P(PluginData, EntriesWithoutDataAreNeitherWrittenNorRead) {
  int32_t a = 1, b = 2;
  // The count of 1 asks for an element but the data pointer is null, so the row is passed over.
  const PluginDataParam empty[] = {{"a", PINT, nullptr, 1, nullptr, nullptr},
                                   {"b", PDBL, nullptr, 1, nullptr, nullptr},
                                   {nullptr, 0, nullptr, 0, nullptr, nullptr}};
  LoadState state(GetParam(), save(GetParam(), empty));
  const LWLoadState *l = state.api();
  const LWBlockIdent libList[] = {{kPluginDataLibBlock, "PluginDataLib"},
                                  {0, nullptr}};
  const LWBlockIdent settingList[] = {
      {kPluginDataParamBlock, "PluginDataParam"}, {0, nullptr}};
  ASSERT_EQ(l->findBlk(l, libList), kPluginDataLibBlock);
  int32_t n = -1;
  EXPECT_EQ(l->readI4(l, &n, 1), 1);
  EXPECT_EQ(n, 0);
  // The rows are left out altogether and not stored with an empty payload: the count is 0 and no
  // setting block follows.
  EXPECT_EQ(l->findBlk(l, settingList), 0u);
  // Answers the search that found nothing; the second end closes the library block.
  l->endBlk(l);
  l->endBlk(l);

  // Written with data, read into a table where "a" has none.
  const PluginDataParam full[] = {{"a", PINT, &a, 1, nullptr, nullptr},
                                  {"b", PINT, &b, 1, nullptr, nullptr},
                                  {nullptr, 0, nullptr, 0, nullptr, nullptr}};
  const std::vector<uint8_t> bytes = save(GetParam(), full);
  // Cleared so that the 2 checked below can only come from the stream.
  a = b = 0;
  const PluginDataParam partial[] = {
      {"a", PINT, nullptr, 1, nullptr, nullptr},
      {"b", PINT, &b, 1, nullptr, nullptr},
      {nullptr, 0, nullptr, 0, nullptr, nullptr}};
  EXPECT_TRUE(load(GetParam(), bytes, partial));
  EXPECT_EQ(b, 2);
}

TEST_P(PluginData, UserEntryWithoutWriterStoresKeyAndKindOnly) {
  UserData user{3, {1, 2}};
  // The writer callback is null but the data is not, so unlike a row without data this one is
  // stored.
  const PluginDataParam table[] = {
      {"llist", PUSR, &user, 1, nullptr, &loadUser},
      {nullptr, 0, nullptr, 0, nullptr, nullptr}};
  LoadState state(GetParam(), save(GetParam(), table));
  const LWLoadState *l = state.api();
  const LWBlockIdent libList[] = {{kPluginDataLibBlock, "PluginDataLib"},
                                  {0, nullptr}};
  const LWBlockIdent settingList[] = {
      {kPluginDataParamBlock, "PluginDataParam"}, {0, nullptr}};
  int32_t n = 0;
  ASSERT_EQ(l->findBlk(l, libList), kPluginDataLibBlock);
  EXPECT_EQ(l->readI4(l, &n, 1), 1);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(l->findBlk(l, settingList), kPluginDataParamBlock);
  char key[16] = {};
  uint32_t kind = 0;
  EXPECT_GT(l->readStr(l, key, sizeof key), 0);
  EXPECT_STREQ(key, "llist");
  EXPECT_EQ(l->readU4(l, &kind, 1), 1);
  EXPECT_EQ(kind, PUSR);
  uint8_t rest = 0;
  // Nothing is left in the block after key and kind, so the read delivers 0 elements.
  EXPECT_EQ(l->readU1(l, &rest, 1), 0); // empty payload
  l->endBlk(l);
  l->endBlk(l);
}

TEST_P(PluginData, CountLimitsElementsAndTextCapacity) {
  int32_t ints[2] = {5, 6};
  char text[] = "a longer text";
  // Zero and negative counts give no elements, so the int array behind the PDBL row isn't read as
  // doubles. For a text the count plays no part in writing: the row has 0, and the text is stored
  // all the same.
  const PluginDataParam saved[] = {{"none", PINT, ints, 0, nullptr, nullptr},
                                   {"neg", PDBL, ints, -3, nullptr, nullptr},
                                   {"two", PINT, ints, 2, nullptr, nullptr},
                                   {"text", PSTR, text, 0, nullptr, nullptr},
                                   {nullptr, 0, nullptr, 0, nullptr, nullptr}};
  const std::vector<uint8_t> bytes = save(GetParam(), saved);

  int32_t none[2] = {1, 1}, two[3] = {1, 1, 1};
  char small[8] = "zzzzzzz";
  // The capacities differ from the stored sizes on purpose: "two" asks for three elements where
  // two exist, and "text" offers 4 bytes for 13 characters.
  const PluginDataParam loaded[] = {{"none", PINT, none, 2, nullptr, nullptr},
                                    {"two", PINT, two, 3, nullptr, nullptr},
                                    {"text", PSTR, small, 4, nullptr, nullptr},
                                    {nullptr, 0, nullptr, 0, nullptr, nullptr}};
  EXPECT_TRUE(load(GetParam(), bytes, loaded));
  EXPECT_EQ(none[0], 1); // nothing was stored for it
  EXPECT_EQ(two[0], 5);
  EXPECT_EQ(two[1], 6);
  EXPECT_EQ(two[2], 1); // only two were stored
  // The capacity includes the terminator: of 4 bytes, three hold text and the fourth the zero. The
  // characters behind them stay as they were.
  EXPECT_STREQ(small, "a l");
  EXPECT_EQ(std::string(small + 4, 3), "zzz");
}

TEST_P(PluginData, ReadDoublesReportsWholeDoublesDelivered) {
  SaveState out(GetParam());
  const double written[2] = {1.0, 0.5};
  const LWBlockIdent ident = {LWID_('D', 'B', 'L', 'S'), "Doubles"};
  out.api()->beginBlk(out.api(), &ident, 0);
  writeDoubles(out.api(), written, 2);
  out.api()->endBlk(out.api());

  LoadState in(GetParam(), out.bytes());
  const LWLoadState *l = in.api();
  const LWBlockIdent list[] = {ident, {0, nullptr}};
  ASSERT_EQ(l->findBlk(l, list), ident.id);
  double read[3] = {7, 7, 7};
  // Three are asked for and two are there. The result counts whole doubles and not bytes, so
  // callers can tell how much of the array is fresh.
  EXPECT_EQ(readDoubles(l, read, 3), 2);
  EXPECT_EQ(read[0], 1.0);
  EXPECT_EQ(read[1], 0.5);
  EXPECT_EQ(read[2], 7.0); // not delivered: kept
  // A count of 0 is a valid request that delivers nothing.
  EXPECT_EQ(readDoubles(l, read, 0), 0);
  l->endBlk(l);
}

TEST(PluginDataBinary, DoublesAreStoredMostSignificantByteFirst) {
  double values[2] = {1.0, 0.5};
  const PluginDataParam table[] = {{"d", PDBL, values, 2, nullptr, nullptr},
                                   {nullptr, 0, nullptr, 0, nullptr, nullptr}};
  const std::vector<uint8_t> bytes = save(IoMode::Binary, table);
  // 1.0 has the bit pattern 3FF0000000000000 and 0.5 has 3FE0000000000000. The 16 bytes are
  // searched for as one run, so the two values must also follow each other without anything in
  // between.
  const std::vector<uint8_t> expected = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0,
                                         0x3F, 0xE0, 0, 0, 0, 0, 0, 0};
  EXPECT_NE(
      std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end()),
      bytes.end());
}

// Loads every prefix of a stored table, and the stream with each byte
// replaced: nothing may crash, every search must be answered by one end, the
// setting the stream never held must keep its value, and (in binary mode,
// where a cut cannot change a value) every element read from a prefix is its
// stored value or its old one.
TEST_P(PluginData, TruncatedOrCorruptStreamsAreSafe) {
  Settings saved(true);
  const std::vector<uint8_t> bytes =
      save(GetParam(), saved.table(false).data());
  const bool binary = GetParam() == IoMode::Binary;
  // Starts with an empty stream and stops one byte short of the whole, which the round trip
  // covers.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Settings loaded(false);
    // The sentinels are fresh for each cut, so nothing carries over from a longer or shorter
    // prefix.
    ASSERT_TRUE(load(GetParam(), {bytes.begin(), bytes.begin() + cut},
                     loaded.table(true).data()))
        << "cut at " << cut;
    EXPECT_EQ(loaded.absent, 42);
    EXPECT_EQ(std::string(loaded.str.guard, 8), "GGGGGGGG");
    // In text mode a cut can fall inside a number and leave a shorter one that still reads as
    // valid, so the element checks below would not hold.
    if (!binary)
      continue;
    const Settings fresh(false);
    // Each element is judged by itself, because a cut inside an array may leave its first elements
    // new and the others old. What must not appear is a mixture of the two within one element.
    for (int i = 0; i < 6; ++i)
      EXPECT_TRUE(sameBits(loaded.doubles[i], saved.doubles[i]) ||
                  sameBits(loaded.doubles[i], fresh.doubles[i]))
          << "cut at " << cut;
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(loaded.ints[i] == saved.ints[i] || loaded.ints[i] == 42);
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(loaded.values[i].number == saved.values[i].number ||
                  loaded.values[i].number == 42);
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    // Zero and 0xFF are the extremes for lengths, counts and terminators, while the step by one
    // gives near misses such as the next letter or digit. The cast wraps 0xFF + 1 to 0.
    for (uint8_t replacement :
         {uint8_t(0x00), uint8_t(0xFF), uint8_t(bytes[at] + 1)}) {
      std::vector<uint8_t> corrupt = bytes;
      corrupt[at] = replacement;
      Settings loaded(false);
      ASSERT_TRUE(load(GetParam(), corrupt, loaded.table(true).data()))
          << "byte " << at;
      // A changed byte may well change a stored value, so values aren't compared here. This one
      // still has to hold, as no single changed byte turns a stored key into "absent".
      EXPECT_EQ(loaded.absent, 42);
      EXPECT_EQ(std::string(loaded.str.guard, 8), "GGGGGGGG");
    }
  }
}

TEST(PluginDataNull, NullStatesAndTablesAreIgnored) {
  writePluginData(nullptr, nullptr);
  readPluginData(nullptr, nullptr);
  EXPECT_EQ(readDoubles(nullptr, nullptr, 1), 0);
  // A null table is an empty one.
  LoadState state(IoMode::Binary, save(IoMode::Binary, nullptr));
  // The stream here is valid and holds a library without settings, so the null table is the one
  // thing out of the ordinary.
  readPluginData(state.api(), nullptr);
  EXPECT_TRUE(state.searchesBalanced());
}

} // namespace
} // namespace umbrafold
