/*
 * Copies vertex data and indices out of a model's raw buffers, checking the file's numbers before
 * using them. Each read goes the same way: find the accessor, check its type, have elements prove
 * that the whole range lies in the buffer, then copy element by element and check the values. The
 * order matters, since the element size follows from the type and the pointer steps rest on the
 * range check. Failures are thrown, so a caller gets the whole list or nothing.
 */
#include "host/gltf/gltf_accessors.h"

#include <cmath>
#include <cstring>
#include <string>

namespace umbrafold::host {

namespace {

// Where an accessor's elements lie: count elements of elementSize bytes,
// stride bytes apart, all inside their buffer.
struct ElementSpan {
  // Points into the model's buffer without owning it, so the model must stay alive and unchanged
  // while the span is used; null when count is zero.
  const unsigned char *first = nullptr;
  std::size_t count = 0, stride = 0, elementSize = 0;

  const unsigned char *at(std::size_t i) const { return first + i * stride; }
};

std::string name(int accessor) {
  return "accessor " + std::to_string(accessor);
}

const tinygltf::Accessor &accessorAt(const tinygltf::Model &model,
                                     int accessor) {
  if (accessor < 0 || std::size_t(accessor) >= model.accessors.size())
    throw GltfDataError(name(accessor) + " does not exist");
  const tinygltf::Accessor &a = model.accessors[std::size_t(accessor)];
  if (a.sparse.isSparse)
    throw GltfUnsupported(name(accessor) + " is sparse");
  return a;
}

// The elements of a, each elementSize bytes, checked to lie within the
// buffer view and the view within its buffer.
ElementSpan elements(const tinygltf::Model &model, int accessor,
                     const tinygltf::Accessor &a, std::size_t elementSize) {
  ElementSpan span;
  span.count = a.count;
  span.elementSize = elementSize;
  // Returning here also keeps a.count - 1 below from wrapping round.
  if (a.count == 0)
    return span;
  if (a.bufferView < 0 || std::size_t(a.bufferView) >= model.bufferViews.size())
    throw GltfUnsupported(name(accessor) + " has no buffer view");
  const tinygltf::BufferView &view =
      model.bufferViews[std::size_t(a.bufferView)];
  if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size())
    throw GltfDataError(name(accessor) + ": its buffer does not exist");
  const std::vector<unsigned char> &data =
      model.buffers[std::size_t(view.buffer)].data;
  // Subtracting after the first test cannot wrap, whereas byteOffset + byteLength could, and would
  // then pass.
  if (view.byteOffset > data.size() ||
      view.byteLength > data.size() - view.byteOffset)
    throw GltfDataError(name(accessor) + ": its buffer view reaches past " +
                        "the end of its buffer");

  // A stride of zero means packed elements; interleaved vertices may give 24, say, though each
  // position takes 12.
  span.stride = view.byteStride ? view.byteStride : elementSize;
  if (span.stride < elementSize)
    throw GltfDataError(name(accessor) + ": stride shorter than an element");
  // The last element must end inside the view; checked without overflow.
  const std::size_t length = view.byteLength;
  // Each test guards the subtraction in the next. With a view of 40 bytes, offset 4, element and
  // stride 12, (40 - 4 - 12) / 12 = 2, so three elements fit, ending at byte 40, and a fourth is
  // refused.
  if (a.byteOffset > length || elementSize > length - a.byteOffset ||
      (a.count - 1) > (length - a.byteOffset - elementSize) / span.stride)
    throw GltfDataError(name(accessor) + " reaches past its buffer view");
  span.first = data.data() + view.byteOffset + a.byteOffset;
  return span;
}

// Copied with memcpy because p need not be aligned for a float.
float floatAt(const unsigned char *p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

uint32_t indexAt(const unsigned char *p, int componentType) {
  switch (componentType) {
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
    return *p;
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  // Only unsigned int arrives here, as readIndices refuses any type for which indexSize gives 0.
  default: {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  }
}

std::size_t indexSize(int componentType) {
  switch (componentType) {
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
    return 1;
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
    return 2;
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    return 4;
  default:
    return 0;
  }
}

} // namespace

namespace {

// The float VEC3 elements of an accessor; what names them in messages.
std::vector<Vec3> readVec3s(const tinygltf::Model &model, int accessor,
                            const std::string &what) {
  const tinygltf::Accessor &a = accessorAt(model, accessor);
  if (a.type != TINYGLTF_TYPE_VEC3 ||
      a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
    throw GltfUnsupported(name(accessor) + ": " + what +
                          "s are not three floats");
  const ElementSpan span = elements(model, accessor, a, 3 * sizeof(float));
  std::vector<Vec3> values;
  // The count is bounded by real buffer bytes by now, so a huge claimed count cannot cause a huge
  // allocation.
  values.reserve(span.count);
  for (std::size_t i = 0; i < span.count; ++i) {
    const unsigned char *p = span.at(i);
    Vec3 v{floatAt(p), floatAt(p + 4), floatAt(p + 8)};
    // Any bit pattern can lie in the buffer, NaN and infinity included; one such component rejects
    // the whole accessor.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      throw GltfDataError(name(accessor) + ": " + what + " " +
                          std::to_string(i) + " is not a finite number");
    values.push_back(v);
  }
  return values;
}

} // namespace

std::vector<Vec3> readPositions(const tinygltf::Model &model, int accessor) {
  return readVec3s(model, accessor, "position");
}

std::vector<Vec3> readNormals(const tinygltf::Model &model, int accessor) {
  return readVec3s(model, accessor, "normal");
}

std::vector<uint32_t> readIndices(const tinygltf::Model &model, int accessor,
                                  std::size_t vertexCount) {
  const tinygltf::Accessor &a = accessorAt(model, accessor);
  const std::size_t size = indexSize(a.componentType);
  if (a.type != TINYGLTF_TYPE_SCALAR || size == 0)
    throw GltfDataError(name(accessor) + ": indices are not unsigned scalars");
  const ElementSpan span = elements(model, accessor, a, size);
  std::vector<uint32_t> indices;
  indices.reserve(span.count);
  for (std::size_t i = 0; i < span.count; ++i) {
    uint32_t index = indexAt(span.at(i), a.componentType);
    // With 3 vertices the indices 0 to 2 pass and 3 throws, so the result can index a list of
    // vertexCount elements directly.
    if (index >= vertexCount)
      throw GltfDataError(name(accessor) + ": index " + std::to_string(index) +
                          " past the " + std::to_string(vertexCount) +
                          " vertices");
    indices.push_back(index);
  }
  return indices;
}

} // namespace umbrafold::host
