/*
 * Computes a texture's value at a spot on a surface. Texture::evaluate carries a running value up
 * through the layers; for each one, sample picks the code for the layer's kind, blendOver combines
 * the result with the running value, and opacity sets how far that value moves. The layers are
 * only read here, and whatever a context callback receives by pointer as input and spot is a local
 * copy, which is what lets several render threads evaluate one texture.
 */
#include "host/textures/texture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "host/images/image_list.h"

namespace umbrafold::host {

namespace {

constexpr int kNoiseOctaves = 4;

// Where a checker, noise or image layer reads the spot, in the layer's own
// units: relative to its centre, over its size.
Vec3 placed(const TextureLayer &layer, const LWMicropol &mp) {
  const double *p = layer.worldCoordinates ? mp.wPos : mp.oPos;
  // A size of zero makes the layer constant along that axis instead of dividing by zero. With
  // centre 1 and size 2, coordinate 4 becomes 1.5.
  auto scaled = [](double v, double c, double s) {
    return s != 0 ? (v - c) / s : 0.0;
  };
  return {scaled(p[0], layer.center.x, layer.size.x),
          scaled(p[1], layer.center.y, layer.size.y),
          scaled(p[2], layer.center.z, layer.size.z)};
}

double checker(const TextureLayer &layer, const LWMicropol &mp, double time) {
  const Vec3 p = placed(layer, mp);
  // Floor, unlike truncation, keeps the cells on both sides of zero distinct. The spot (1.5, 0.2,
  // -0.5) gives 1 + 0 - 1 = 0, which is even and so value A. An odd negative sum has remainder -1,
  // hence the comparison with 0 rather than 1.
  const long long cell = static_cast<long long>(std::floor(p.x)) +
                         static_cast<long long>(std::floor(p.y)) +
                         static_cast<long long>(std::floor(p.z));
  return layer.valueAt(cell % 2 == 0 ? kValueA : kValueB, time);
}

double noise(const TextureLayer &layer, const LWMicropol &mp, double time) {
  const double a = layer.valueAt(kValueA, time);
  const double b = layer.valueAt(kValueB, time);
  return a + (b - a) * valueNoise(placed(layer, mp));
}

// The image's (u, v) of the spot: the two axes across the projection axis,
// u to the right and v downwards as seen looking along -axis.
std::optional<std::array<double, 2>> imageCoordinates(const TextureLayer &layer,
                                                      const LWMicropol &mp) {
  // After placement the image's centre is at 0 and its edges at -0.5 and 0.5, so the 0.5 offsets
  // below bring the covered area to 0..1: 0.3 to the right of the centre gives u = 0.8.
  const Vec3 p = placed(layer, mp);
  double u = 0, v = 0;
  switch (layer.axis) {
  case 0: // seen from +x: z to the left, y up
    u = 0.5 - p.z;
    v = 0.5 - p.y;
    break;
  case 1: // seen from above: x to the right, z up
    u = 0.5 + p.x;
    v = 0.5 - p.z;
    break;
  default: // seen from -z: x to the right, y up
    u = 0.5 + p.x;
    v = 0.5 - p.y;
    break;
  }
  // Written as a negated range test so that a NaN coordinate also counts as outside.
  if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1))
    return std::nullopt;
  return std::array<double, 2>{u, v};
}

double luminance(const Vec3 &c) {
  // The weights add up to 1, so a grey keeps its own value.
  return 0.2126 * c.x + 0.7152 * c.y + 0.0722 * c.z;
}

// Coordinates are taken in world space whatever the layer's worldCoordinates says, since that
// switch belongs to placement. For the lowest layer, below is the value handed to
// Texture::evaluate.
double hostInputValue(HostInput input, const LWMicropol &mp, double below) {
  switch (input) {
  case HostInput::PreviousLayer:
    return below;
  case HostInput::XCoordinate:
    return mp.wPos[0];
  case HostInput::YCoordinate:
    return mp.wPos[1];
  case HostInput::ZCoordinate:
    return mp.wPos[2];
  }
  return 0;
}

std::optional<HostInput> hostInput(const std::string &name) {
  // The index is cast straight to the enum, so kHostInputNames must stay in the order of
  // HostInput.
  for (size_t i = 0; i < std::size(kHostInputNames); ++i)
    if (name == kHostInputNames[i])
      return HostInput(i);
  return std::nullopt;
}

// A layer's value at the spot and how much of it shows (0 leaves the value
// below alone).
struct LayerSample {
  double value = 0;
  bool shows = true;
};

LayerSample sample(const Texture &texture, const TextureLayer &layer,
                   const LWMicropol &mp, double time, double below,
                   const TextureEnvironment &env) {
  switch (layer.kind) {
  case LayerKind::Checker:
    return {checker(layer, mp, time)};
  case LayerKind::Noise:
    return {noise(layer, mp, time)};
  case LayerKind::Image: {
    const auto uv = imageCoordinates(layer, mp);
    if (!uv || !layer.image || !env.images || !env.images->image(layer.image))
      return {0, false};
    return {luminance(
        env.images->spot(layer.image, (*uv)[0], (*uv)[1], mp.spotSize, true))};
  }
  case LayerKind::Gradient: {
    double x = 0;
    // Host inputs are tried first, so a context input with the same name is never reached;
    // contextInput keeps to the same precedence.
    if (auto host = hostInput(layer.inputName)) {
      x = hostInputValue(*host, mp, below);
    } else if (auto number = texture.contextInput(layer)) {
      const TextureContext *c = texture.context;
      if (!c->evaluate)
        return {0, false};
      // The callback takes non-const pointers, so it gets copies and the shared layer and the
      // caller's spot stay untouched.
      LWTxtrParamDesc input = layer.pickedInput;
      LWMicropol spot = mp;
      x = c->evaluate(&input, *number, &spot, layer.timeData);
    } else {
      return {0, false};
    }
    // Without keys the raw input is the layer's value.
    return {layer.keys.empty() ? x : gradientValue(layer.keys, x)};
  }
  }
  return {0, false};
}

// Integer lattice hash in [0, 1].
double lattice(int64_t x, int64_t y, int64_t z) {
  // Depends on nothing but the three integers, so neighbouring cells get the same value for a
  // corner they share and the noise has no seams. Unsigned arithmetic wraps, which makes negative
  // coordinates and overflowing products well defined.
  uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull ^
               uint64_t(y) * 0xC2B2AE3D27D4EB4Full ^
               uint64_t(z) * 0x165667B19E3779F9ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  // The upper 53 bits fit a double exactly, and the quotient stays just below 1.
  return double(h >> 11) / double(1ull << 53);
}

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so the noise shows no creases at cell
// borders; 0.25 becomes 0.15625.
double smooth(double t) { return t * t * (3 - 2 * t); }

double noiseOctave(const Vec3 &p) {
  const double fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  const int64_t x = int64_t(fx), y = int64_t(fy), z = int64_t(fz);
  const double tx = smooth(p.x - fx), ty = smooth(p.y - fy),
               tz = smooth(p.z - fz);
  auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
  double plane[2];
  // Blends the eight corners of the cell: along x, then y, in the planes at z and z + 1, and
  // finally between the two planes.
  for (int dz = 0; dz < 2; ++dz) {
    const double a = lerp(lattice(x, y, z + dz), lattice(x + 1, y, z + dz), tx);
    const double b =
        lerp(lattice(x, y + 1, z + dz), lattice(x + 1, y + 1, z + dz), tx);
    plane[dz] = lerp(a, b, ty);
  }
  return lerp(plane[0], plane[1], tz);
}

} // namespace

double TextureLayer::valueAt(LayerSlot slot, double time) const {
  // An envelope replaces the constant entirely; values[slot] counts only while the slot isn't
  // animated.
  const Envelope *channel = channels[slot];
  return channel ? channel->evaluate(time) : values[slot];
}

std::optional<int> Texture::contextInput(const TextureLayer &layer) const {
  if (layer.kind != LayerKind::Gradient || !context ||
      hostInput(layer.inputName))
    return std::nullopt;
  return context->find(layer.inputName);
}

bool Texture::offersInput(const std::string &name) const {
  return hostInput(name) || (context && context->find(name));
}

double Texture::evaluate(double below, const LWMicropol &mp, double time,
                         const TextureEnvironment &env) const {
  double value = below;
  for (const auto &layer : layers) {
    const LayerSample s = sample(*this, *layer, mp, time, value, env);
    if (!s.shows)
      continue;
    // Inversion comes before blending, so it affects the layer's own value and not the result.
    // Opacity is clamped because an envelope can leave 0..1. Additive 0.5 over 0.2 at opacity 0.5:
    // the blend is 0.7, and the value moves halfway, to 0.45.
    const double v = layer->invert ? 1.0 - s.value : s.value;
    const double opacity = std::clamp(layer->valueAt(kOpacity, time), 0.0, 1.0);
    value += opacity * (blendOver(layer->blend, value, v) - value);
  }
  return value;
}

double gradientValue(const std::vector<GradientKey> &keys, double position) {
  if (keys.empty())
    return 0.0;
  // Also catches a NaN position, which gets the first key's value.
  if (!(position > keys.front().position))
    return keys.front().value;
  // Relies on sorted keys: the first key at or beyond the position closes the segment. Keys (0, 1)
  // and (2, 5) give 2 at position 0.5. Where two keys share a position, the earlier one applies
  // there and the later one starts the next segment, which makes a step.
  for (size_t i = 1; i < keys.size(); ++i) {
    const GradientKey &a = keys[i - 1], &b = keys[i];
    if (position <= b.position) {
      const double span = b.position - a.position;
      return span > 0 ? a.value +
                            (b.value - a.value) * (position - a.position) / span
                      : b.value;
    }
  }
  return keys.back().value;
}

// Results are not clamped: subtracting 0.5 from 0.2 gives -0.3, which the next layer receives as
// it is.
double blendOver(BlendMode mode, double below, double value) {
  switch (mode) {
  case BlendMode::Normal:
    return value;
  case BlendMode::Additive:
    return below + value;
  case BlendMode::Subtractive:
    return below - value;
  case BlendMode::Multiply:
    return below * value;
  case BlendMode::Difference:
    return std::fabs(below - value);
  }
  return value;
}

double valueNoise(const Vec3 &p) {
  double sum = 0, amplitude = 1, total = 0;
  Vec3 q = p;
  // Each octave doubles the frequency and halves the weight. The weights 1, 0.5, 0.25 and 0.125
  // add up to 1.875, and dividing by that total keeps the sum within the range of a single octave.
  for (int octave = 0; octave < kNoiseOctaves; ++octave) {
    sum += amplitude * noiseOctave(q);
    total += amplitude;
    amplitude *= 0.5;
    q = q * 2.0;
  }
  return sum / total;
}

} // namespace umbrafold::host
