/*
 * Maps a glTF metallic-roughness material to the host's surface values, working on the material
 * alone. surfaceFromMaterial() reads factors through helpers that put defaults or limits in place
 * of missing, misshapen or non-finite numbers, so a bad material gives a plain surface rather than
 * an error.
 */
#include "host/gltf/gltf_materials.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace umbrafold::host {

namespace {

// NaN and both infinities give 0, so +infinity does not become 1.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0; }

// A number of an extension of the material, or fallback.
double extensionNumber(const tinygltf::Material &material,
                       const std::string &extension, const std::string &key,
                       double fallback) {
  auto found = material.extensions.find(extension);
  if (found == material.extensions.end() || !found->second.Has(key))
    return fallback;
  const tinygltf::Value &v = found->second.Get(key);
  if (!v.IsNumber() || !std::isfinite(v.GetNumberAsDouble()))
    return fallback;
  return v.GetNumberAsDouble();
}

bool hasExtension(const tinygltf::Material &material,
                  const std::string &extension) {
  return material.extensions.count(extension) != 0;
}

// Factors of the wrong length count as their defaults.
double factor(const std::vector<double> &factors, std::size_t i,
              std::size_t expectedSize, double fallback) {
  // i must be below expectedSize. A base colour of three numbers is ignored whole, giving white
  // with alpha 1.
  return factors.size() == expectedSize ? factors[i] : fallback;
}

// Transmission wins over the alpha mode, even when its factor is missing and counts as 0.
double transparency(const tinygltf::Material &m, double alpha) {
  if (hasExtension(m, "KHR_materials_transmission"))
    return unit(extensionNumber(m, "KHR_materials_transmission",
                                "transmissionFactor", 0));
  if (m.alphaMode == "BLEND")
    return 1 - alpha;
  if (m.alphaMode == "MASK")
    return alpha < m.alphaCutoff ? 1 : 0;
  return 0;
}

} // namespace

Surface surfaceFromMaterial(const tinygltf::Material &m) {
  const tinygltf::PbrMetallicRoughness &pbr = m.pbrMetallicRoughness;
  const std::vector<double> &base = pbr.baseColorFactor;
  const double metallic = unit(pbr.metallicFactor);
  const double roughness = unit(pbr.roughnessFactor);
  const double alpha = unit(factor(base, 3, 4, 1));

  Surface s;
  s.color = {unit(factor(base, 0, 4, 1)), unit(factor(base, 1, 4, 1)),
             unit(factor(base, 2, 4, 1))};
  s.diffuse = 1 - metallic;
  // Metallic 0 and roughness 0.4 give 0.5 * 0.6 = 0.3; metallic 1 gives 1 at any roughness.
  s.specular = metallic + 0.5 * (1 - metallic) * (1 - roughness);
  s.glossiness = 1 - roughness;
  s.colorHighlights = metallic;
  s.mirror = metallic * (1 - roughness);

  s.transparency = transparency(m, alpha);
  // Without transmission, index and colour filter keep the surface's defaults.
  if (hasExtension(m, "KHR_materials_transmission")) {
    s.refractiveIndex = extensionNumber(m, "KHR_materials_ior", "ior", 1.5);
    // An index below 1, such as 0, is raised to 1.
    if (!(s.refractiveIndex >= 1))
      s.refractiveIndex = 1;
    s.colorFilter = s.transparency;
  }

  const std::vector<double> &emissive = m.emissiveFactor;
  double emission = 0;
  for (std::size_t i = 0; i < 3; ++i)
    emission = std::max(emission, unit(factor(emissive, i, 3, 0)));
  const double strength = extensionNumber(m, "KHR_materials_emissive_strength",
                                          "emissiveStrength", 1);
  // Not limited to 1: a largest component of 0.8 with strength 5 gives 4. Negative strength counts
  // as 0.
  s.luminosity = emission * std::max(0.0, strength);
  return s;
}

} // namespace umbrafold::host
