// Textures: values that vary over a surface, as ordered layers that each
// blend a value over the layers below them.
//
// The first layer is the lowest: evaluation starts from the value below
// the texture (the parameter's own value) and lets every layer, in order,
// blend its value over the result with its opacity. Layer kinds:
//   Checker  value A or value B in a 3D checkerboard of cells size across
//   Noise    value noise (four octaves) between value A and value B
//   Image    the luminance of an image, projected along an axis onto the
//            plane across it and covering size of it around centre;
//            outside the image the layer leaves the value below alone
//   Gradient an input's value mapped through keys (position -> value,
//            linear between keys, held beyond the first and last); the
//            input is one of the host's own or one of the texture
//            context's, with the item the user picked for it
// A layer's opacity and values A and B may be animated: each animated one
// is a channel (an envelope) in the layer's own channel group, in the order
// they were animated.
//
// Layers change only while no frame renders; evaluation reads them from
// every render thread. A gradient layer over a context input holds the
// context's record for the current frame (made by newTime, freed by
// cleanup), which evaluation passes to the context read-only.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/params/envelopes.h"
#include "host/scene/vec_math.h"
#include "host/textures/texture_context.h"
#include "hostapi/access.h"

namespace umbrafold::host {

class ImageList;

enum class LayerKind { Checker = 0, Noise = 1, Image = 2, Gradient = 3 };
enum class BlendMode {
  Normal = 0,
  Additive = 1,
  Subtractive = 2,
  Multiply = 3,
  Difference = 4
};

// The animatable values of a layer.
enum LayerSlot { kOpacity = 0, kValueA = 1, kValueB = 2, kLayerSlots = 3 };

// The host's own gradient inputs, listed before a context's.
enum class HostInput { PreviousLayer, XCoordinate, YCoordinate, ZCoordinate };
inline constexpr const char *kHostInputNames[] = {
    "Previous Layer", "X Coordinate", "Y Coordinate", "Z Coordinate"};

struct GradientKey {
  double position = 0;
  double value = 0;
  friend bool operator==(const GradientKey &, const GradientKey &) = default;
};

struct TextureLayer {
  LayerKind kind = LayerKind::Checker;
  BlendMode blend = BlendMode::Normal;
  bool invert = false; // the layer's value v becomes 1 - v
  ChannelGroup *group = nullptr;
  std::array<double, kLayerSlots> values{1.0, 0.0, 1.0};
  std::array<Envelope *, kLayerSlots> channels{}; // null: constant

  // Placement of checker, noise and image layers.
  bool worldCoordinates = false; // else object coordinates
  int axis = 1;                  // image projection axis: 0 x, 1 y, 2 z
  Vec3 center{};
  Vec3 size{1, 1, 1};

  LWImageID image = nullptr; // parameter tag 9

  // Gradient: the input by name, as the host or the context lists it.
  std::string inputName = kHostInputNames[0];
  std::string itemName; // the picked item; empty for none
  LWItemID itemID = LWITEM_NULL;
  std::vector<GradientKey> keys; // sorted by position

  // Set by newTime for a context input: the input as evaluation passes it
  // (with the pick) and the context's record of the frame.
  LWTxtrParamDesc pickedInput{};
  void *timeData = nullptr;
  bool timed = false; // timeData came from the context's time callback

  double valueAt(LayerSlot slot, double time) const;
};

// What evaluation reads besides the layers.
struct TextureEnvironment {
  const ImageList *images = nullptr;
};

struct Texture {
  std::string name;
  int returnType = 0;
  TextureContext *context = nullptr;
  void *userData = nullptr;
  ChannelGroup *group = nullptr; // parent of the layers' groups
  std::vector<std::unique_ptr<TextureLayer>> layers;

  // The value at the spot, starting from below.
  double evaluate(double below, const LWMicropol &mp, double time,
                  const TextureEnvironment &env) const;

  // Which input of the texture's context a layer's gradient reads (its
  // number, from 1); nothing for a host input or an unknown name.
  std::optional<int> contextInput(const TextureLayer &layer) const;
  // Whether name is an input this texture offers (host's or context's).
  bool offersInput(const std::string &name) const;
};

// The value of a gradient's keys at position.
double gradientValue(const std::vector<GradientKey> &keys, double position);
// Blends value over below.
double blendOver(BlendMode mode, double below, double value);
// 3D value noise in [0, 1], smooth, with four octaves.
double valueNoise(const Vec3 &p);

} // namespace umbrafold::host
