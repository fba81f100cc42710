/*
 * Checks how a texture's image references and channel envelopes are stored and loaded back,
 * against a fake host that holds the textures, images and envelopes. Small byte builders compose
 * the expected binary blocks by hand, so the writers are compared with the format itself and not
 * with their own reader. The loading tests go the other way: written or handmade bytes pass
 * through a LoadState into a target texture whose layers or envelopes already hold something,
 * which shows what is replaced and what is left alone. The last test goes through Vparam, which
 * decides whether this data is stored at all.
 */
#include "params/image_refs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/io/block_state.h"
#include "params/vparam.h"
#include "tests/params/fake_texture.h"

namespace umbrafold {
namespace {

using host::IoMode;
using host::LoadState;
using host::SaveState;
using testing::FakeParamHost;
using testing::FakeTextureLayer;
using testing::FakeTextures;

using Bytes = std::vector<uint8_t>;

// The binary block format spelled out: ID, content length, content; I4 and
// I2 big-endian, texts zero-terminated.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes i4(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
Bytes i2(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
// The terminator is content too and counts towards a block's length: str("") is one byte and
// str("dots") is five.
Bytes str(const std::string &s) {
  Bytes out(s.begin(), s.end());
  out.push_back(0);
  return out;
}
// The length covers the content without the 8 bytes of ID and length. A value(2) is therefore 12
// bytes: IVAL, 0 0 0 4, 0 0 0 2.
Bytes block(const char *id, const Bytes &content) {
  return cat({Bytes(id, id + 4), i4(uint32_t(content.size())), content});
}
Bytes value(int v) { return block("IVAL", i4(uint32_t(v))); }

class ImageRefsTest : public ::testing::Test {
protected:
  FakeParamHost host;
  // Built from host, so it has to stay declared after it: members are initialised in declaration
  // order.
  FakeTextures fake{host};

  // Runs one writer on a fresh state and copies the bytes out before that state goes away. The
  // writer is a template parameter so that tests can pass generic lambdas and need not name the
  // type of the state pointer.
  template <typename Write> static Bytes written(Write write, IoMode mode) {
    SaveState state(mode);
    write(state.api());
    return state.bytes();
  }
  // Built from a range and not from a C string, so zero bytes in binary output don't end the text
  // and find() reaches the IDs behind them.
  static std::string text(const Bytes &b) { return {b.begin(), b.end()}; }
};

TEST_F(ImageRefsTest, WritesTheImageLayersByteForByte) {
  // Layers without an image give no entries, yet the block itself is still written, with a count
  // of 0.
  const LWTextureID none = fake.newTexture({{}, {}});
  EXPECT_EQ(written([&](auto s) { writeImageRefs(none, s); }, IoMode::Binary),
            block("IREF", value(0)));

  const LWImageID stencil = fake.newImage("Stencil", "stencil.png");
  const LWImageID dots = fake.newImage("dots", "maps/dots.png");
  // Images sit in layers 1 and 3 of five, so the block holds the count 2, then index 1 and index
  // 3, each followed by its image data. Empty layers show up just as gaps in the indices.
  const LWTextureID two =
      fake.newTexture({{}, {stencil, {}}, {}, {dots, {}}, {}});
  auto data = [](const std::string &name, const std::string &file) {
    return block("IDAT", cat({i4(256), i2(1), str(name), str(file)}));
  };
  EXPECT_EQ(
      written([&](auto s) { writeImageRefs(two, s); }, IoMode::Binary),
      block("IREF", cat({value(2), value(1), data("Stencil", "stencil.png"),
                         value(3), data("dots", "maps/dots.png")})));
  // A null image has 0 in the two-byte field and one empty text, where an image has 1 and two
  // texts.
  EXPECT_EQ(
      written([&](auto s) { writeImageData(s, nullptr); }, IoMode::Binary),
      block("IDAT", cat({i4(256), i2(0), str("")})));
}

TEST_F(ImageRefsTest, WritesTheChannelEnvelopesByteForByte) {
  const LWTextureID plain = fake.newTexture({{}, {}});
  EXPECT_EQ(
      written([&](auto s) { writeImageEnvelopes(plain, s); }, IoMode::Binary),
      block("IENV", value(0)));
  const Bytes asText =
      written([&](auto s) { writeImageEnvelopes(plain, s); }, IoMode::Text);
  // This search would also match the longer token, so it is the next one that proves no envelope
  // data was written.
  EXPECT_NE(text(asText).find("ImageEnvelope"), std::string::npos);
  EXPECT_EQ(text(asText).find("ImageEnvelopeData"), std::string::npos);

  const LWEnvelopeID a = host.newEnvelope(3), b = host.newEnvelope(4),
                     c = host.newEnvelope(5);
  // Layer 0 has two envelopes, layer 1 none and layer 2 one. They are stored as one flat run of
  // three without layer indices, so their place in the run is all that ties them to a layer.
  const LWTextureID animated =
      fake.newTexture({{nullptr, {a, b}}, {}, {nullptr, {c}}});
  EXPECT_EQ(written([&](auto s) { writeImageEnvelopes(animated, s); },
                    IoMode::Binary),
            block("IENV", cat({value(3), block("IENV", i4(3)),
                               block("IENV", i4(4)), block("IENV", i4(5))})));
  EXPECT_NE(text(written([&](auto s) { writeImageEnvelopes(animated, s); },
                         IoMode::Text))
                .find("ImageEnvelopeData"),
            std::string::npos);
}

TEST_F(ImageRefsTest, LoadsImagesByNameBeforeAskingTheHost) {
  const LWImageID stencil = fake.newImage("Stencil", "stencil.png");
  const LWImageID dots = fake.newImage("dots", "dots.png");
  const LWTextureID saved = fake.newTexture({{}, {stencil, {}}, {dots, {}}});
  for (IoMode mode : {IoMode::Binary, IoMode::Text}) {
    // Written before the renames below, so the stored names are "Stencil" and "dots".
    const Bytes bytes =
        written([&](auto s) { writeImageRefs(saved, s); }, mode);
    fake.images.front().name = "STENCIL"; // another case: still found
    fake.images[1].name = "renamed";      // gone: loaded from its data
    const LWImageID other = fake.newImage("other", "other.png");
    const LWTextureID target = fake.newTexture({{other, {}}, {}, {}});
    LoadState load(mode, bytes);
    readImageRefs(target, load.api());
    EXPECT_TRUE(load.searchesBalanced());
    const auto &layers = FakeTextures::texture(target).layers;
    EXPECT_EQ(layers[0].image, other) << "not stored, left alone";
    EXPECT_EQ(layers[1].image, stencil);
    ASSERT_NE(layers[2].image, nullptr);
    EXPECT_EQ(FakeTextures::imageOf(layers[2].image).name, "from dots.png");
    // The stencil was found by name, so the host had to load one image and not two.
    EXPECT_EQ(fake.sceneLoads, 1);
    // Puts the counter and the two names back, so that the text pass meets the same conditions as
    // the binary one.
    fake.sceneLoads = 0;
    fake.images.front().name = "Stencil";
    fake.images[1].name = "dots";
  }
}

TEST_F(ImageRefsTest, AnEntryWithoutImageClearsTheLayer) {
  const LWImageID stencil = fake.newImage("Stencil", "stencil.png");
  // The first entry says that there is no image. The second names an image that exists but has 255
  // where the writer puts 256, and it clears the layer too: a matching name alone is not enough.
  for (const Bytes &data :
       {block("IDAT", cat({i4(256), i2(0), str("")})),
        block("IDAT", cat({i4(255), i2(1), str("Stencil"), str("x.png")}))}) {
    const LWTextureID target = fake.newTexture({{stencil, {}}});
    LoadState load(IoMode::Binary,
                   block("IREF", cat({value(1), value(0), data})));
    readImageRefs(target, load.api());
    EXPECT_EQ(FakeTextures::texture(target).layers[0].image, nullptr);
  }
}

TEST_F(ImageRefsTest, BlocksCutShortOrCorruptChangeNothing) {
  const LWImageID stencil = fake.newImage("Stencil", "stencil.png");
  const LWImageID dots = fake.newImage("dots", "dots.png");
  const LWEnvelopeID env = host.newEnvelope(9);
  const LWTextureID saved = fake.newTexture({{stencil, {env}}, {}, {dots, {}}});
  const Bytes whole = cat(
      {written([&](auto s) { writeImageEnvelopes(saved, s); }, IoMode::Binary),
       written([&](auto s) { writeImageRefs(saved, s); }, IoMode::Binary)});
  // The envelope block is an 8-byte header, the 12-byte count, and one envelope of 8 bytes header
  // and 4 bytes content: 32 bytes.
  const size_t envelopesEnd = 8 + 12 + 8 + 4;
  // The references take effect as a whole or not at all. A cut at 98, for example, leaves the
  // entry for layer 0 complete and drops the one for layer 2, yet layer 0 must still keep its
  // image.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    Bytes bytes(whole.begin(), whole.begin() + long(cut));
    const LWEnvelopeID keep = host.newEnvelope(1);
    const LWImageID other = fake.newImage("other", "o.png");
    const LWTextureID target =
        fake.newTexture({{other, {keep}}, {}, {other, {}}});
    LoadState load(IoMode::Binary, bytes);
    readImageEnvelopes(target, load.api());
    readImageRefs(target, load.api());
    EXPECT_TRUE(load.searchesBalanced());
    const auto &layers = FakeTextures::texture(target).layers;
    EXPECT_EQ(layers[0].image, other);
    EXPECT_EQ(layers[2].image, other);
    // From 32 bytes on the envelope block is complete and may load its 9 keys, so the old key
    // count is required just below that.
    if (cut < envelopesEnd) {
      EXPECT_EQ(FakeParamHost::envelope(keep).keys, 1);
    }
  }
  // Garbage where the blocks belong, and a count larger than the entries.
  const LWTextureID target = fake.newTexture({{dots, {}}});
  // In turn: a length far beyond the two bytes present, a count of 5 with one index and no data,
  // and image data that ends inside its first field.
  for (const Bytes &bad :
       {Bytes{'I', 'R', 'E', 'F', 0xff, 0xff, 0xff, 0xff, 1, 2},
        block("IREF", cat({value(5), value(0)})),
        block("IREF", cat({value(1), value(0), block("IDAT", i2(1))}))}) {
    LoadState load(IoMode::Binary, bad);
    readImageRefs(target, load.api());
    EXPECT_TRUE(load.searchesBalanced());
    EXPECT_EQ(FakeTextures::texture(target).layers[0].image, dots);
  }
}

TEST_F(ImageRefsTest, EnvelopesLoadBackInWalkOrder) {
  const LWTextureID saved = fake.newTexture(
      {{nullptr, {host.newEnvelope(3)}}, {nullptr, {host.newEnvelope(4)}}});
  const LWEnvelopeID a = host.newEnvelope(0), b = host.newEnvelope(0);
  // The stored entries carry no index. The first goes to the first envelope met in the target and
  // the second to the next, hence 3 keys in a and 4 in b.
  const LWTextureID target = fake.newTexture({{nullptr, {a}}, {nullptr, {b}}});
  for (IoMode mode : {IoMode::Binary, IoMode::Text}) {
    LoadState load(
        mode, written([&](auto s) { writeImageEnvelopes(saved, s); }, mode));
    readImageEnvelopes(target, load.api());
    EXPECT_TRUE(load.searchesBalanced());
    EXPECT_EQ(FakeParamHost::envelope(a).keys, 3);
    EXPECT_EQ(FakeParamHost::envelope(b).keys, 4);
  }
}

TEST_F(ImageRefsTest, VparamStoresImageDataOnlyWhileTheTextureIsInUse) {
  const LWImageID stencil = fake.newImage("Stencil", "stencil.png");
  const LWTextureID texture = fake.newTexture({{stencil, {}}});
  Vparam v("shadow_boost", LWVP_PERCENT, 2, nullptr, "p", nullptr);
  FakeParamHost::parm(v.parm).texture = texture;
  // Having a texture is not enough: without LWVPSF_TEX in the parameter's state neither block is
  // written.
  const Bytes unused = written([&](auto s) { v.save(s); }, IoMode::Binary);
  EXPECT_EQ(text(unused).find("IREF"), std::string::npos);
  EXPECT_EQ(text(unused).find("IENV"), std::string::npos);

  FakeParamHost::parm(v.parm).state = LWVPSF_TEX;
  const Bytes used = written([&](auto s) { v.save(s); }, IoMode::Binary);
  const std::string stored = text(used);
  ASSERT_NE(stored.find("IENV"), std::string::npos);
  EXPECT_LT(stored.find("IENV"), stored.find("IREF"));

  // Emptied so that only the load can bring the image back. The stored name leads to the stencil,
  // which is still in the scene.
  fake.textures.back().layers[0].image = nullptr;
  LoadState load(IoMode::Binary, used);
  v.load(load.api());
  EXPECT_TRUE(load.searchesBalanced());
  EXPECT_EQ(fake.textures.back().layers[0].image, stencil);
}

} // namespace
} // namespace umbrafold
