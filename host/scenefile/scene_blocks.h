// The block names of the scene file: the token that names a block in text
// form and the four-letter ID that names it in binary form. IDs are unique
// among the blocks that may stand side by side.
#pragma once

#include "hostapi/io.h"

namespace umbrafold::host::sceneblocks {

#define UMBRAFOLD_SCENE_BLOCK(name, a, b, c, d, token)                         \
  inline constexpr LWBlockIdent name = {LWID_(a, b, c, d), token};

// The whole scene and its top-level parts.
UMBRAFOLD_SCENE_BLOCK(kScene, 'S', 'C', 'E', 'N', "Scene")
UMBRAFOLD_SCENE_BLOCK(kVersion, 'V', 'E', 'R', 'S', "Version")
UMBRAFOLD_SCENE_BLOCK(kSettings, 'S', 'E', 'T', 'T', "Settings")
UMBRAFOLD_SCENE_BLOCK(kImage, 'I', 'M', 'A', 'G', "Image")
UMBRAFOLD_SCENE_BLOCK(kSurface, 'S', 'U', 'R', 'F', "Surface")
UMBRAFOLD_SCENE_BLOCK(kCamera, 'C', 'A', 'M', 'R', "Camera")
UMBRAFOLD_SCENE_BLOCK(kLight, 'L', 'I', 'T', 'E', "Light")
UMBRAFOLD_SCENE_BLOCK(kObject, 'O', 'B', 'J', 'E', "Object")
UMBRAFOLD_SCENE_BLOCK(kBone, 'B', 'O', 'N', 'E', "Bone")
UMBRAFOLD_SCENE_BLOCK(kPixelFilter, 'P', 'F', 'L', 'T', "PixelFilter")
UMBRAFOLD_SCENE_BLOCK(kImport, 'I', 'M', 'P', 'T', "Import")

// What an Import block brings besides the objects.
UMBRAFOLD_SCENE_BLOCK(kCameras, 'C', 'A', 'M', 'S', "Cameras")
UMBRAFOLD_SCENE_BLOCK(kLights, 'L', 'G', 'T', 'S', "Lights")

// Settings.
UMBRAFOLD_SCENE_BLOCK(kName, 'N', 'A', 'M', 'E', "Name")
UMBRAFOLD_SCENE_BLOCK(kFrameSize, 'F', 'S', 'I', 'Z', "FrameSize")
UMBRAFOLD_SCENE_BLOCK(kPixelAspect, 'P', 'A', 'S', 'P', "PixelAspect")
UMBRAFOLD_SCENE_BLOCK(kFramesPerSecond, 'F', 'P', 'S', ' ', "FramesPerSecond")
UMBRAFOLD_SCENE_BLOCK(kFrameRange, 'F', 'R', 'N', 'G', "FrameRange")
UMBRAFOLD_SCENE_BLOCK(kRecursionDepth, 'R', 'D', 'E', 'P', "RecursionDepth")
UMBRAFOLD_SCENE_BLOCK(kAntialiasing, 'A', 'A', 'L', 'S', "Antialiasing")
UMBRAFOLD_SCENE_BLOCK(kAmbientColor, 'A', 'M', 'B', 'C', "AmbientColor")
UMBRAFOLD_SCENE_BLOCK(kAmbientIntensity, 'A', 'M', 'B', 'I', "AmbientIntensity")
UMBRAFOLD_SCENE_BLOCK(kRenderCamera, 'R', 'C', 'A', 'M', "RenderCamera")
UMBRAFOLD_SCENE_BLOCK(kFog, 'F', 'O', 'G', ' ', "Fog")
UMBRAFOLD_SCENE_BLOCK(kType, 'T', 'Y', 'P', 'E', "Type")
UMBRAFOLD_SCENE_BLOCK(kDistance, 'D', 'I', 'S', 'T', "Distance")
UMBRAFOLD_SCENE_BLOCK(kAmount, 'A', 'M', 'N', 'T', "Amount")
UMBRAFOLD_SCENE_BLOCK(kColor, 'C', 'O', 'L', 'R', "Color")

// Surface values (Color as above).
UMBRAFOLD_SCENE_BLOCK(kLuminosity, 'L', 'U', 'M', 'I', "Luminosity")
UMBRAFOLD_SCENE_BLOCK(kDiffuse, 'D', 'I', 'F', 'F', "Diffuse")
UMBRAFOLD_SCENE_BLOCK(kSpecular, 'S', 'P', 'E', 'C', "Specular")
UMBRAFOLD_SCENE_BLOCK(kGlossiness, 'G', 'L', 'O', 'S', "Glossiness")
UMBRAFOLD_SCENE_BLOCK(kMirror, 'M', 'I', 'R', 'R', "Mirror")
UMBRAFOLD_SCENE_BLOCK(kTransparency, 'T', 'R', 'A', 'N', "Transparency")
UMBRAFOLD_SCENE_BLOCK(kRefractiveIndex, 'R', 'I', 'N', 'D', "RefractiveIndex")
UMBRAFOLD_SCENE_BLOCK(kColorHighlights, 'C', 'L', 'R', 'H', "ColorHighlights")
UMBRAFOLD_SCENE_BLOCK(kColorFilter, 'C', 'L', 'R', 'F', "ColorFilter")
UMBRAFOLD_SCENE_BLOCK(kSmoothing, 'S', 'M', 'O', 'O', "Smoothing")
UMBRAFOLD_SCENE_BLOCK(kReflectionOptions, 'R', 'F', 'O', 'P',
                      "ReflectionOptions")
UMBRAFOLD_SCENE_BLOCK(kRefractionOptions, 'R', 'R', 'O', 'P',
                      "RefractionOptions")
UMBRAFOLD_SCENE_BLOCK(kReflectionImage, 'R', 'F', 'I', 'M', "ReflectionImage")
UMBRAFOLD_SCENE_BLOCK(kRefractionImage, 'R', 'R', 'I', 'M', "RefractionImage")

// Plug-in instances: a shader of a surface or a pixel filter holds its
// stored data in a Data block.
UMBRAFOLD_SCENE_BLOCK(kShader, 'S', 'H', 'D', 'R', "Shader")
UMBRAFOLD_SCENE_BLOCK(kData, 'D', 'A', 'T', 'A', "Data")

// What every item has.
UMBRAFOLD_SCENE_BLOCK(kItemId, 'I', 'T', 'I', 'D', "ID")
UMBRAFOLD_SCENE_BLOCK(kParent, 'P', 'R', 'N', 'T', "Parent")
UMBRAFOLD_SCENE_BLOCK(kKey, 'K', 'E', 'Y', ' ', "Key")
UMBRAFOLD_SCENE_BLOCK(kPosition, 'P', 'O', 'S', 'I', "Position")
UMBRAFOLD_SCENE_BLOCK(kRotation, 'R', 'O', 'T', 'A', "Rotation")
UMBRAFOLD_SCENE_BLOCK(kScale, 'S', 'C', 'A', 'L', "Scale")
UMBRAFOLD_SCENE_BLOCK(kPivot, 'P', 'I', 'V', 'T', "Pivot")
UMBRAFOLD_SCENE_BLOCK(kPivotRotation, 'P', 'V', 'R', 'T', "PivotRotation")

// Cameras and lights (Type and Color as above).
UMBRAFOLD_SCENE_BLOCK(kZoom, 'Z', 'O', 'O', 'M', "Zoom")
UMBRAFOLD_SCENE_BLOCK(kIntensity, 'I', 'N', 'T', 'E', "Intensity")
UMBRAFOLD_SCENE_BLOCK(kFalloff, 'F', 'A', 'L', 'L', "Falloff")
UMBRAFOLD_SCENE_BLOCK(kRange, 'R', 'A', 'N', 'G', "Range")
UMBRAFOLD_SCENE_BLOCK(kConeAngle, 'C', 'O', 'N', 'E', "ConeAngle")
UMBRAFOLD_SCENE_BLOCK(kEdgeAngle, 'E', 'D', 'G', 'E', "EdgeAngle")
UMBRAFOLD_SCENE_BLOCK(kProjectionImage, 'P', 'R', 'I', 'M', "ProjectionImage")
UMBRAFOLD_SCENE_BLOCK(kShadow, 'S', 'H', 'A', 'D', "Shadow")
UMBRAFOLD_SCENE_BLOCK(kShadowColor, 'S', 'H', 'C', 'L', "ShadowColor")
UMBRAFOLD_SCENE_BLOCK(kFlags, 'F', 'L', 'A', 'G', "Flags")

// Objects (Surface and Flags as above) and bones (Object as above).
UMBRAFOLD_SCENE_BLOCK(kFile, 'F', 'I', 'L', 'E', "File")
UMBRAFOLD_SCENE_BLOCK(kShadowOptions, 'S', 'H', 'O', 'P', "ShadowOptions")
UMBRAFOLD_SCENE_BLOCK(kFogLevel, 'F', 'O', 'G', 'L', "FogLevel")
UMBRAFOLD_SCENE_BLOCK(kExclude, 'E', 'X', 'C', 'L', "Exclude")
UMBRAFOLD_SCENE_BLOCK(kPoint, 'P', 'N', 'T', ' ', "Point")
UMBRAFOLD_SCENE_BLOCK(kNormal, 'N', 'O', 'R', 'M', "Normal")
UMBRAFOLD_SCENE_BLOCK(kPolygon, 'P', 'O', 'L', 'Y', "Polygon")
UMBRAFOLD_SCENE_BLOCK(kWeightMap, 'W', 'M', 'A', 'P', "WeightMap")
UMBRAFOLD_SCENE_BLOCK(kPlane, 'P', 'L', 'A', 'N', "Plane")
UMBRAFOLD_SCENE_BLOCK(kBox, 'B', 'O', 'X', ' ', "Box")
UMBRAFOLD_SCENE_BLOCK(kSphere, 'S', 'P', 'H', 'R', "Sphere")
UMBRAFOLD_SCENE_BLOCK(kCylinder, 'C', 'Y', 'L', 'N', "Cylinder")
UMBRAFOLD_SCENE_BLOCK(kModel, 'M', 'O', 'D', 'L', "Model")

#undef UMBRAFOLD_SCENE_BLOCK

} // namespace umbrafold::host::sceneblocks
