/*
 * Builds one line of text from a texture's layers, joining with commas what describeLayer writes
 * for each. A layer's text starts with its kind and the settings particular to that kind, then
 * adds inversion, blending and opacity. The image list may be null, and then image layers read as
 * having no image.
 */
#include "host/textures/texture_description.h"

#include <cstdio>

#include "host/images/image_list.h"

namespace umbrafold::host {

namespace {

std::string number(double v) {
  char text[32];
  // %g keeps six significant digits, so 4.0 prints as 4 and even the longest double fits the
  // buffer.
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string describeLayer(const TextureLayer &layer, const ImageList *images) {
  // Both tables are indexed by the enum's number, so their order must follow the enums.
  static const char *const kinds[] = {"Checker", "Noise", "Image", "Gradient"};
  static const char *const blends[] = {"", " added", " subtracted",
                                       " multiplied", " difference"};
  std::string text = kinds[int(layer.kind)];
  switch (layer.kind) {
  case LayerKind::Checker:
  case LayerKind::Noise:
    text += " " + number(layer.values[kValueA]) + ".." +
            number(layer.values[kValueB]);
    break;
  case LayerKind::Image: {
    const Image *image = images ? images->image(layer.image) : nullptr;
    text += image ? " \"" + image->name + "\"" : " (no image)";
    text += std::string(" on ") + "XYZ"[layer.axis];
    break;
  }
  case LayerKind::Gradient:
    text += " \"" + layer.inputName + "\"";
    if (!layer.itemName.empty())
      text += " (" + layer.itemName + ")";
    if (!layer.keys.empty())
      text += " " + number(layer.keys.front().position) + ".." +
              number(layer.keys.back().position);
    break;
  }
  if (layer.invert)
    text += " inverted";
  text += blends[int(layer.blend)];
  // Animated opacity is tested first because the constant stays in values beside the envelope. A
  // constant of 0.25 reads "at 25 %"; 1 is left out.
  if (layer.channels[kOpacity])
    text += " at animated opacity";
  else if (layer.values[kOpacity] != 1.0)
    text += " at " + number(layer.values[kOpacity] * 100) + " %";
  return text;
}

} // namespace

std::string describeTexture(const Texture &texture, const ImageList *images) {
  if (texture.layers.empty())
    return "no layers";
  std::string text;
  for (const auto &layer : texture.layers)
    text += (text.empty() ? "" : ", ") + describeLayer(*layer, images);
  return text;
}

} // namespace umbrafold::host
