// Read access to an object's mesh, as modules receive it from "Scene Objects
// 4" layerMesh and "LW Object Info 4" meshInfo.
//
// Positions are in object coordinates (the host does not deform meshes, so
// base and other positions agree). Points and polygons are the handles of
// host/render/handles.h (index plus one), the same that shader access
// records carry. Every polygon is of type 'FACE' and carries its surface
// name as its 'SURF' tag. The object's weight maps are the mesh's 'WGHT'
// vertex maps.
#pragma once

#include <string>
#include <string_view>

#include "host/scene/items.h"
#include "hostapi/mesh.h"

namespace umbrafold::host {

// The type of every polygon.
inline constexpr LWID kPolygonFace = LWID_('F', 'A', 'C', 'E');

// A new mesh over object, which must outlive it; its destroy frees it.
LWMeshInfo *createMeshInfo(const Object &object);

// Weight maps have one handle per name, the same for every object and host
// of the process. It is a small number (fits an LWItemID), so a texture's
// item ID can pick a weight map. Never null.
void *weightMapHandle(std::string_view name);
// The name of a handle from weightMapHandle (it never changes); null for
// any other value.
const std::string *weightMapName(const void *handle);

} // namespace umbrafold::host
