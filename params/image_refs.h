// What a parameter's texture stores after the host's own data: the
// envelopes of every layer's channels, and the image of every image layer,
// by name together with the host's data of the image. On load an image is
// found again by name (letter case aside) before the host is asked to load
// it from the stored data.
#pragma once

#include "hostapi/params.h"

namespace umbrafold {

// The "ImageEnvelope" block: the count of enveloped channels, then one
// "ImageEnvelopeData" block per such channel, layers and channels in the
// host's order.
void writeImageEnvelopes(LWTextureID texture, const LWSaveState *save);
// Loads each enveloped channel, in the same order, from its block; a
// missing block leaves that envelope as it is.
void readImageEnvelopes(LWTextureID texture, const LWLoadState *load);

// The "ImageRef" block: the count of image layers, then per image layer its
// index among all layers and its "ImageRefData" block.
void writeImageRefs(LWTextureID texture, const LWSaveState *save);
// Gives each stored layer its image back (none, for an entry that stores
// none). A block cut short, whose entries cannot all be read, changes no
// layer.
void readImageRefs(LWTextureID texture, const LWLoadState *load);

// One "ImageRefValue" block holding one integer; the reader answers 0 when
// the next block is another or holds no integer.
void writeRefValue(const LWSaveState *save, int value);
int readRefValue(const LWLoadState *load);

// One "ImageRefData" block: version, whether an image is stored, its name,
// and the host's data of the image.
void writeImageData(const LWSaveState *save, LWImageID image);
// The stored image: found by name, else loaded by the host from the stored
// data; null when the block stores none or is of another version.
LWImageID readImageData(const LWLoadState *load);

// The first image of the host's list whose name equals text, letter case
// aside; null for none.
LWImageID findImageByName(const char *text);

} // namespace umbrafold
