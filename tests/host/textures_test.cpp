// The host's textures: layer evaluation and blending, gradients over host
// and context inputs with their per-frame records, the "Texture Functions
// 3" service, and textured variant parameters (value at a spot, state,
// persistence) including the module's Vparam with its images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/io/block_state.h"
#include "host/render/handles.h"
#include "host/textures/texture_description.h"
#include "module/host_services.h"
#include "params/gradient_inputs.h"
#include "params/param_services.h"
#include "params/vparam.h"
#include "tests/support/source_dir.h"

namespace umbrafold::host {
namespace {

// A spot at p in both object and world space.
LWMicropol spotAt(Vec3 p) {
  // Starts from zeros, so every field of the spot not set here, such as its size, is 0. As both
  // positions are equal, a layer sees the same point in world or object coordinates.
  LWMicropol mp{};
  mp.wPos[0] = mp.oPos[0] = p.x;
  mp.wPos[1] = mp.oPos[1] = p.y;
  mp.wPos[2] = mp.oPos[2] = p.z;
  return mp;
}

// Takes one grey value per pixel, the top row first, and spreads it over red, green and blue with
// full alpha. The caller must pass width times height values.
Image greyImage(std::string name, int width, int height,
                std::vector<float> values) {
  Image image;
  image.name = std::move(name);
  image.width = width;
  image.height = height;
  for (float v : values)
    image.rgba.insert(image.rgba.end(), {v, v, v, 1.0f});
  return image;
}

// A context of two inputs that records what the host does with it.
struct RecordingContext {
  // Static because the callbacks are plain functions with no object behind them. The log therefore
  // outlives a test and must be cleared before it is read.
  static inline std::vector<std::string> calls;
  static inline int records = 0;
  static double evaluate(LWTxtrParamDesc *input, int number, LWMicropol *mp,
                         void *data) {
    // Input 1: the spot's x times the record's frame; input 2: the pick.
    if (number == 2)
      return input->itemID;
    // Without a record the factor is -1, so an evaluation before newTime shows as a negative
    // value: x of 2 gives -2, and in frame 13 it gives 26.
    return mp->wPos[0] * (data ? *static_cast<int *>(data) : -1);
  }
  static void *time(void *, LWTxtrParamDesc *input, int number, LWTime,
                    LWFrame frame) {
    calls.push_back("time " + std::string(input->name) + " " +
                    std::to_string(number));
    ++records;
    // The host keeps this record, hands it to evaluate as data and gives it back to cleanup, which
    // deletes it. The records counter is therefore the number of records still alive.
    return new int(frame);
  }
  static void cleanup(LWTxtrParamDesc *, int number, void *data) {
    calls.push_back("cleanup " + std::to_string(number));
    --records;
    delete static_cast<int *>(data);
  }
  static TextureContext *make() {
    TextureContext *c = createTextureContext(evaluate, time, cleanup);
    LWTxtrParamDesc x{"Scaled X", 0, 1, 4, 0, -1, 0, nullptr};
    // Inputs are numbered from 1 in the order they are added, so Scaled X is input 1 and Picked
    // Light is input 2. The callbacks rely on that order.
    LWTxtrParamDesc pick{"Picked Light", 0, 1, 4, 0, 1, 0, nullptr};
    addTextureContextInput(c, x);
    addTextureContextInput(c, pick);
    return c;
  }
};

// Holds an active host and short helpers for its textures. In at(), below is the value the lowest
// layer is laid over; it defaults to 1, so a texture that shows nothing gives 1.
class TexturesTest : public ::testing::Test {
protected:
  TexturesTest() { host.activate(); }
  Textures &textures() { return host.textures(); }
  Texture &make(TextureContext *context = nullptr) {
    return *textures().create(2, "boost", context, nullptr, nullptr);
  }
  double at(const Texture &t, Vec3 p, double below = 1.0, double time = 0) {
    return textures().evaluate(t, below, spotAt(p), time);
  }
  Host host;
};

TEST_F(TexturesTest, LayersBlendOverTheValueBelowInOrder) {
  Texture &t = make();
  EXPECT_EQ(at(t, {0, 0, 0}, 0.7), 0.7) << "no layers: the value below";
  TextureLayer &checker = textures().addLayer(t, LayerKind::Checker);
  // The values are opacity, value A and value B, and a checker alternates between A and B. With
  // cells of 0.5, x of 0.1 lies in the first cell (0.2), and 0.6 in the next (0.6). At -0.1 the
  // spot is in the cell before zero, which must be the other colour; rounding toward zero would
  // put it in the first cell and give 0.2.
  checker.values = {1.0, 0.2, 0.6};
  checker.size = {0.5, 0.5, 0.5};
  EXPECT_DOUBLE_EQ(at(t, {0.1, 0.1, 0.1}), 0.2);
  EXPECT_DOUBLE_EQ(at(t, {0.6, 0.1, 0.1}), 0.6);
  EXPECT_DOUBLE_EQ(at(t, {-0.1, 0.1, 0.1}), 0.6) << "cells go on below 0";
  checker.values[kOpacity] = 0.5;
  EXPECT_DOUBLE_EQ(at(t, {0.1, 0.1, 0.1}), 0.6) << "half of 1, half of 0.2";

  struct Case {
    BlendMode mode;
    double expected; // over 0.6 (the checker), a layer of 0.25
  };
  checker.values[kOpacity] = 1.0;
  TextureLayer &top = textures().addLayer(t, LayerKind::Checker);
  // Both colours are 0.25, so the cell does not matter. Over the 0.6 of the lower checker the
  // modes give 0.6 + 0.25, 0.6 - 0.25 and 0.6 * 0.25; the small tolerance allows for rounding.
  top.values = {1.0, 0.25, 0.25};
  for (const Case &c :
       {Case{BlendMode::Normal, 0.25}, Case{BlendMode::Additive, 0.85},
        Case{BlendMode::Subtractive, 0.35}, Case{BlendMode::Multiply, 0.15},
        Case{BlendMode::Difference, 0.35}}) {
    top.blend = c.mode;
    EXPECT_NEAR(at(t, {0.6, 0.1, 0.1}), c.expected, 1e-12) << int(c.mode);
  }
  top.invert = true;
  top.blend = BlendMode::Normal;
  // Inverting turns 0.25 into 1 - 0.25.
  EXPECT_DOUBLE_EQ(at(t, {0.6, 0.1, 0.1}), 0.75);
}

TEST_F(TexturesTest, GradientKeysInterpolateLinearlyAndHoldBeyond) {
  // Each key is a position and a value. Position 3 lies halfway between the keys at 2 and 4, so 1
  // and 0 give 0.5; position 6 lies halfway from 4 to 8, so 0 and 0.5 give 0.25. Before the first
  // key and after the last, the nearest key's value holds.
  const std::vector<GradientKey> keys = {{2, 1}, {4, 0}, {8, 0.5}};
  const double cases[][2] = {{0, 1},    {2, 1},   {3, 0.5}, {4, 0},
                             {6, 0.25}, {8, 0.5}, {20, 0.5}};
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(gradientValue(keys, c[0]), c[1]) << c[0];

  Texture &t = make();
  TextureLayer &g = textures().addLayer(t, LayerKind::Gradient);
  g.inputName = "X Coordinate";
  g.keys = keys;
  EXPECT_DOUBLE_EQ(at(t, {3, 0, 0}), 0.5);
  g.inputName = "Previous Layer";
  // The value from below, 6, is now the gradient's position and gives 0.25. The layer is changed
  // in place, and the next evaluation uses it at once.
  EXPECT_DOUBLE_EQ(at(t, {0, 0, 0}, 6.0), 0.25);
  g.keys.clear();
  EXPECT_DOUBLE_EQ(at(t, {0, 0, 0}, 6.0), 6.0) << "no keys: the input";
  g.inputName = "No Such Input";
  EXPECT_DOUBLE_EQ(at(t, {0, 0, 0}, 0.3), 0.3) << "an unknown input shows not";
}

TEST_F(TexturesTest, ImageLayerProjectsAlongItsAxisAndLeavesTheRestAlone) {
  // Left column black, right column white; the top row at half.
  const LWImageID image =
      host.images().add(greyImage("stencil", 2, 2, {0.5f, 0.5f, 0.0f, 1.0f}));
  Texture &t = make();
  TextureLayer &layer = textures().addLayer(t, LayerKind::Image);
  layer.image = image;
  layer.axis = 1; // seen from above: x to the right, +z at the top
  // The image is centred on the origin and covers -1 to 1 on x and z. The y of 5 in the spots
  // below lies along the projection axis and must play no part.
  layer.size = {2, 2, 2};
  LWMicropol mp = spotAt({0.9, 5, -0.9});
  mp.spotSize = 0;
  EXPECT_NEAR(textures().evaluate(t, 0.3, mp, 0), 1.0, 1e-6)
      << "bottom right texel";
  mp = spotAt({-0.9, 5, -0.9});
  EXPECT_NEAR(textures().evaluate(t, 0.3, mp, 0), 0.0, 1e-6);
  mp = spotAt({0.9, 5, 0.9});
  EXPECT_NEAR(textures().evaluate(t, 0.3, mp, 0), 0.5, 1e-6);
  mp = spotAt({1.5, 0, 0});
  // Beyond the edge the layer neither repeats nor darkens, so the value below comes through
  // unchanged, hence the exact comparison.
  EXPECT_EQ(textures().evaluate(t, 0.3, mp, 0), 0.3) << "outside the image";
  layer.image = nullptr;
  EXPECT_EQ(textures().evaluate(t, 0.3, spotAt({0, 0, 0}), 0), 0.3);
}

// Follows the life of the records a context makes per frame: none before newTime, replaced at each
// newTime, freed by cleanup. Two of the layers start at opacity 0, so that only Scaled X shows in
// the result while all three are in the texture.
TEST_F(TexturesTest, ContextRecordsLiveFromNewTimeToCleanup) {
  RecordingContext::calls.clear();
  TextureContext *context = RecordingContext::make();
  Texture &t = make(context);
  TextureLayer &g = textures().addLayer(t, LayerKind::Gradient);
  g.inputName = "Scaled X";
  TextureLayer &plain = textures().addLayer(t, LayerKind::Gradient);
  // This is an input of the host, not of the context, so no record is made for it and it does not
  // appear in the log.
  plain.inputName = "Previous Layer";
  plain.values[kOpacity] = 0;
  const LWItemID lamp = host.scene().addLight("Lamp").id;
  TextureLayer &picked = textures().addLayer(t, LayerKind::Gradient);
  picked.inputName = "Picked Light";
  picked.itemName = "Lamp";
  picked.values[kOpacity] = 0;

  EXPECT_DOUBLE_EQ(at(t, {2, 0, 0}), -2.0) << "no record before newTime";
  // Turns the stored name "Lamp" into the item's id and fills the layer's own copy of the input
  // description. The evaluate callback finds the id in that copy.
  textures().resolvePicks(t, &host.scene());
  EXPECT_EQ(picked.itemID, lamp);
  EXPECT_EQ(picked.pickedInput.itemID, lamp);
  EXPECT_STREQ(picked.pickedInput.itemName, "Lamp");
  textures().newTime(t, 0.5, 12);
  textures().newTime(t, 1.0, 13); // the frame before is freed first
  // Two calls of newTime made four records and freed the first two, leaving one for each of the
  // two context inputs.
  EXPECT_EQ(RecordingContext::records, 2);
  EXPECT_DOUBLE_EQ(at(t, {2, 0, 0}), 26.0);
  // At full opacity the topmost layer covers the rest, and with no keys it shows its input
  // directly, here the id of the lamp as a number.
  picked.values[kOpacity] = 1;
  EXPECT_DOUBLE_EQ(at(t, {2, 0, 0}), double(lamp));
  textures().cleanup(t);
  EXPECT_EQ(RecordingContext::records, 0);
  // Both old records are freed before the first new one is made, and within each round the inputs
  // come in layer order.
  EXPECT_EQ(RecordingContext::calls,
            (std::vector<std::string>{"time Scaled X 1", "time Picked Light 2",
                                      "cleanup 1", "cleanup 2",
                                      "time Scaled X 1", "time Picked Light 2",
                                      "cleanup 1", "cleanup 2"}));
  // The opacity is mentioned only for the layer below 100 %; the picked item follows in brackets.
  EXPECT_EQ(describeTexture(t, &host.images()),
            "Gradient \"Scaled X\", Gradient \"Previous Layer\" at 0 %, "
            "Gradient \"Picked Light\" (Lamp)");
  // Comes after cleanup, as the records are freed by the context's own callback.
  destroyTextureContext(context);
  EXPECT_FALSE(textureContextAlive(context));
  // Two layers have lost their input and the remaining one has opacity 0, so the 1 from below
  // comes through.
  EXPECT_DOUBLE_EQ(at(t, {2, 0, 0}), 1.0) << "a gone context shows not";
}

TEST_F(TexturesTest, TheServiceWalksLayersAndTheirChannels) {
  auto *tf = static_cast<LWTextureFuncs *>(
      host.globalFunction()(LWTEXTUREFUNCS_GLOBAL, 0));
  auto *ci = static_cast<LWChannelInfo *>(
      host.globalFunction()(LWCHANNELINFO_GLOBAL, 0));
  ASSERT_NE(tf, nullptr);
  ASSERT_NE(host.globalFunction()(LWBACKDROPINFO_GLOBAL, 0), nullptr);
  Texture &t = make();
  TextureLayer &a = textures().addLayer(t, LayerKind::Noise);
  TextureLayer &b = textures().addLayer(t, LayerKind::Image);
  // Value B is animated before opacity on purpose: the group lists channels in the order they were
  // made, not in the order of the layer's values.
  textures().animate(a, kValueB, {{0, 1}, {1, 2}});
  textures().animate(a, kOpacity, {{0, 0}});
  LWTextureID id = textureHandle(&t);
  EXPECT_EQ(tf->firstLayer(id), layerHandle(&a));
  EXPECT_EQ(tf->nextLayer(id, layerHandle(&a)), layerHandle(&b));
  EXPECT_EQ(tf->nextLayer(id, layerHandle(&b)), nullptr);
  LWChanGroupID group = tf->layerEnvGroup(layerHandle(&a));
  // Passing null as the previous channel starts the walk, and null as the result ends it.
  LWChannelID first = ci->nextChannel(group, nullptr);
  EXPECT_STREQ(ci->channelName(first), "Value B") << "in the order animated";
  EXPECT_STREQ(ci->channelName(ci->nextChannel(group, first)), "Opacity");
  EXPECT_EQ(ci->nextChannel(tf->layerEnvGroup(layerHandle(&b)), nullptr),
            nullptr);

  // A made-up id is enough, because the test only stores it and reads it back without using an
  // image. setParam answers 1 when the layer takes the tag and 0 when it does not.
  LWImageID image = reinterpret_cast<LWImageID>(1);
  EXPECT_EQ(tf->setParam(layerHandle(&a), TXTAG_IMAGE, &image), 0)
      << "a noise layer has no image";
  EXPECT_EQ(tf->setParam(layerHandle(&b), TXTAG_IMAGE, &image), 1);
  LWImageID read = nullptr;
  EXPECT_EQ(tf->getParam(layerHandle(&b), TXTAG_IMAGE, &read), 1);
  EXPECT_EQ(read, image);

  ChannelGroup *owner = host.envelopes().createGroup(nullptr, "Owner");
  tf->setEnvGroup(id, groupHandle(owner));
  // The texture keeps its own group, which is hung below the given one.
  EXPECT_EQ(t.group->parent, owner);
}

// ---- Textured parameters --------------------------------------------------

class TexturedParamTest : public TexturesTest {
protected:
  // Works on parameters through the service table. The make() below hides the one of TexturesTest,
  // so in these tests it creates a parameter with the value 1, not a bare texture.
  TexturedParamTest() {
    vp = static_cast<LWVParmFuncs *>(
        host.globalFunction()(LWVPARMFUNCS_GLOBAL, 0));
  }
  LWVParmID make(LWTxtrContextID context = nullptr) {
    LWVParmID parm = vp->create(LWVP_PERCENT, 2);
    vp->setup(parm, "shadow_boost", nullptr, context, nullptr, "Test", nullptr);
    double one[3] = {1, 1, 1};
    vp->setVal(parm, one);
    return parm;
  }
  double valueAt(LWVParmID parm, Vec3 p) {
    LWMicropol mp = spotAt(p);
    // Starts at -1 so that an answer that was not written is noticed. A percentage is a single
    // number, and getVal must put it in all three places.
    double result[3] = {-1, -1, -1};
    vp->getVal(parm, 0.0, &mp, result);
    EXPECT_EQ(result[0], result[2]);
    return result[0];
  }
  LWVParmFuncs *vp = nullptr;
};

// Setting the state bit creates the texture; clearing it only stops it from counting. The layers
// are kept, so switching it off and on again loses no work. The texture also needs a spot: without
// one, getVal gives the plain value.
TEST_F(TexturedParamTest, TheTextureCountsWhileItsStateBitIsSet) {
  LWVParmID parm = make();
  EXPECT_EQ(vp->getTex(parm), nullptr);
  vp->setState(parm, LWVPSF_TEX);
  ASSERT_NE(vp->getTex(parm), nullptr);
  EXPECT_EQ(vp->getState(parm), LWVPSF_TEX);
  Texture &t = *textureFromHandle(vp->getTex(parm));
  TextureLayer &layer = textures().addLayer(t, LayerKind::Checker);
  layer.values = {1, 0.25, 0.75};
  EXPECT_DOUBLE_EQ(valueAt(parm, {0.5, 0.5, 0.5}), 0.25);
  double plain[3];
  vp->getVal(parm, 0.0, nullptr, plain);
  EXPECT_EQ(plain[0], 1.0) << "without a spot: the value";
  vp->setState(parm, 0);
  EXPECT_EQ(vp->getTex(parm), textureHandle(&t)) << "kept while off";
  EXPECT_DOUBLE_EQ(valueAt(parm, {0.5, 0.5, 0.5}), 1.0);

  LWMicropol mp;
  // Filled with a nonzero pattern, so the zeros, the scale of 1 and the null rayCast checked below
  // can only come from initMP.
  std::memset(&mp, 0x5a, sizeof mp);
  vp->initMP(&mp);
  EXPECT_EQ(mp.wPos[0], 0.0);
  EXPECT_EQ(mp.oScl[1], 1.0);
  EXPECT_EQ(mp.rayCast, nullptr);
}

// Stores a gradient and a noise layer with settings away from their defaults in both forms, and
// loads each into a fresh parameter with the same context. The second part loads shortened data
// over the finished copy.
TEST_F(TexturedParamTest, SaveAndLoadKeepTheLayers) {
  TextureContext *context = RecordingContext::make();
  LWVParmID parm = make(contextHandle(context));
  vp->setState(parm, LWVPSF_TEX);
  Texture &t = *textureFromHandle(vp->getTex(parm));
  TextureLayer &g = textures().addLayer(t, LayerKind::Gradient);
  g.inputName = "Picked Light";
  g.itemName = "Lamp";
  g.keys = {{0, 0.5}, {10, 1}};
  g.blend = BlendMode::Multiply;
  TextureLayer &n = textures().addLayer(t, LayerKind::Noise);
  n.worldCoordinates = true;
  n.axis = 2;
  n.center = {1, 2, 3};
  n.size = {4, 5, 6};
  n.invert = true;
  textures().animate(n, kValueA, {{0, 0.1}, {2, 0.3}});
  textures().animate(n, kOpacity, {{1, 0.5}});
  for (IoMode mode : {IoMode::Binary, IoMode::Text}) {
    SaveState save(mode);
    vp->save(parm, save.api());
    LWVParmID copy = make(contextHandle(context));
    LoadState load(mode, save.bytes());
    vp->load(copy, load.api());
    ASSERT_EQ(vp->getState(copy), LWVPSF_TEX);
    const Texture &c = *textureFromHandle(vp->getTex(copy));
    ASSERT_EQ(c.layers.size(), 2u);
    EXPECT_EQ(c.layers[0]->inputName, "Picked Light");
    EXPECT_EQ(c.layers[0]->itemName, "Lamp");
    EXPECT_EQ(c.layers[0]->keys, g.keys);
    EXPECT_EQ(c.layers[0]->blend, BlendMode::Multiply);
    const TextureLayer &m = *c.layers[1];
    EXPECT_TRUE(m.worldCoordinates && m.invert);
    EXPECT_EQ(m.axis, 2);
    EXPECT_EQ(m.center.z, 3);
    EXPECT_EQ(m.size.y, 5);
    ASSERT_NE(m.channels[kValueA], nullptr);
    EXPECT_EQ(m.channels[kValueA]->keys, n.channels[kValueA]->keys);
    EXPECT_EQ(m.channels[kOpacity]->keys, n.channels[kOpacity]->keys);
    // The keys are equal, but the copy has a channel group of its own, so editing one parameter's
    // envelopes does not touch the other's.
    EXPECT_NE(m.group, n.group);

    // Every cut of the stored data leaves a texture as it was.
    for (size_t cut = 0; cut + 1 < save.bytes().size(); cut += 7) {
      // Takes the first bytes of the stored data in steps of 7, beginning with none at all and
      // never reaching the full length. The copy already holds two layers and must still have both
      // after each load.
      std::vector<uint8_t> part(save.bytes().begin(),
                                save.bytes().begin() + long(cut));
      LoadState broken(mode, part);
      vp->load(copy, broken.api());
      EXPECT_EQ(textureFromHandle(vp->getTex(copy))->layers.size(), 2u);
    }
  }
}

// ---- The module's Vparam on the host ---------------------------------------

class ModuleTextureTest : public TexturesTest {
protected:
  ModuleTextureTest() {
    // Points the module's side at this host, then makes it drop the parameter services it had
    // looked up before. The base class has already activated the host, without which the global
    // function would give null.
    acquireHostServices(host.globalFunction());
    resetParamServices();
    surface = &host.scene().addSurface("Floor");
  }
  ~ModuleTextureTest() override {
    // Runs before the base class destroys the host, so the module is left with no tables of a host
    // that is gone.
    acquireHostServices(nullptr);
    resetParamServices();
  }
  // Makes a parameter as a shader instance on the Floor surface would: the surface's handle is the
  // context for both the channel group and the parameter.
  std::unique_ptr<Vparam> boost() {
    void *context = surfaceHandle(*surface);
    return std::make_unique<Vparam>(
        "shadow_boost", LWVP_PERCENT, 2,
        createInstanceChannelGroup("Mav_Umbrafold:Shader", context),
        "Mav_Umbrafold:Shader", context);
  }
  // Only for a parameter whose texture exists, that is after the texture state was set or a
  // textured parameter was loaded; the pointer is followed without a check.
  static Texture &textureOf(const Vparam &v) {
    return *parmFromHandle(v.parm)->texture;
  }
  Surface *surface = nullptr;
};

TEST_F(ModuleTextureTest, TheModuleOffersItsInputsThroughOneContext) {
  auto v = boost();
  LWTxtrContextID context = gradientTextureContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(parmFromHandle(v->parm)->textureContext,
            contextFromHandle(context));
  const TextureContext &c = *contextFromHandle(context);
  // Pins the number of inputs and the place of two of them, so adding, removing or moving an input
  // shows up here.
  ASSERT_EQ(c.inputs.size(), 36u);
  EXPECT_EQ(c.inputs[0].name, "Bump");
  EXPECT_EQ(*c.find("Ambient Occlusion (Medium)"), 29);
  // The second parameter lives only for this expression, and making it must not create another
  // context.
  EXPECT_EQ(boost()->parm ? gradientTextureContext() : nullptr, context)
      << "one context for every parameter";

  host.variantParams().setState(*parmFromHandle(v->parm), LWVPSF_TEX);
  Texture &t = textureOf(*v);
  EXPECT_EQ(t.group->parent, parmFromHandle(v->parm)->group)
      << "event 7 placed the texture's channels";
  TextureLayer &g = textures().addLayer(t, LayerKind::Gradient);
  g.inputName = "Distance to Camera";
  g.keys = {{2, 1}, {10, 0}};
  LWMicropol mp = spotAt({0, 0, 0});
  // The module reads the distance to the camera from the ray length. 6 is halfway between the keys
  // at 2 and 10, so the values 1 and 0 give 0.5.
  mp.rayLength = 6;
  double result[3];
  host.variantParams().getValue(*parmFromHandle(v->parm), 0, &mp, result);
  EXPECT_DOUBLE_EQ(result[0], 0.5);
}

TEST_F(ModuleTextureTest, ImagesComeBackByNameOrFromTheirFile) {
  const std::string file =
      (umbrafold::testing::sourceDir() / "scenes" / "images" / "stencil.png")
          .string();
  const LWImageID stencil = host.images().load(file, "Stencil");
  auto saved = boost();
  host.variantParams().setState(*parmFromHandle(saved->parm), LWVPSF_TEX);
  Texture &t = textureOf(*saved);
  // Puts the image layer second, so the image has to be restored to the right layer and not merely
  // to the first.
  textures().addLayer(t, LayerKind::Checker);
  TextureLayer &image = textures().addLayer(t, LayerKind::Image);
  image.image = stencil;
  textures().animate(image, kOpacity, {{0, 0.5}, {1, 1}});
  SaveState save(IoMode::Text);
  saved->save(save.api());

  // The same host: found by name (any case), nothing loaded again.
  host.images().add(greyImage("stencil", 1, 1, {0.5f}));
  // The list now holds "Stencil" and the later "stencil", which differ only in case. The load must
  // pick the first, which is the one that was saved.
  auto loaded = boost();
  LoadState load(IoMode::Text, save.bytes());
  loaded->load(load.api());
  ASSERT_EQ(textureOf(*loaded).layers.size(), 2u);
  EXPECT_EQ(textureOf(*loaded).layers[1]->image, stencil);
  // The two images are the one loaded from the file and the grey one; a third would mean the file
  // was read again.
  EXPECT_EQ(host.images().count(), 2u);
  EXPECT_EQ(textureOf(*loaded).layers[1]->channels[kOpacity]->keys,
            image.channels[kOpacity]->keys);

  // Another host without the image: loaded from the stored file name.
  Host other;
  // The new host takes over as the active one, and the module must look up its services again
  // before the next Vparam is made.
  other.activate();
  acquireHostServices(other.globalFunction());
  resetParamServices();
  Surface &floor = other.scene().addSurface("Floor");
  void *context = surfaceHandle(floor);
  Vparam fresh("shadow_boost", LWVP_PERCENT, 2,
               createInstanceChannelGroup("Mav_Umbrafold:Shader", context),
               "Mav_Umbrafold:Shader", context);
  LoadState again(IoMode::Text, save.bytes());
  fresh.load(again.api());
  const Texture &ft = *parmFromHandle(fresh.parm)->texture;
  ASSERT_EQ(ft.layers.size(), 2u);
  ASSERT_NE(ft.layers[1]->image, nullptr);
  // This host began without images, so the single entry was loaded from the path kept in the
  // parameter's data.
  EXPECT_EQ(other.images().count(), 1u);
  EXPECT_EQ(other.images().image(ft.layers[1]->image)->fileName, file);
  // The parameters saved and loaded belong to the fixture's host, so it is made active again
  // before they are destroyed at the end of the test.
  host.activate();
}

} // namespace
} // namespace umbrafold::host
