// Item IDs as a scene file keeps them. Plug-in data names items by ID (the
// Render filter's light list does), so an item keeps the ID its file gives
// it in an "ID" block, whatever the blocks around it; an item without one
// gets a number above every number the file declares for its type, so that
// a light written in by hand never takes over a stored light's settings.
//
// While loading, the model pass reports every declaration and every item
// block without one; assign then gives the items their IDs and says where a
// text file lacks an ID, so that rewriting the file can pin them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/scene/scene.h"
#include "host/scenefile/block_reader.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host {

class ItemIds {
public:
  // The ID block of the item that now holds ID current, read at at. Fails
  // when the item was given another number before.
  void declare(BlockReader &r, const Item &item, uint32_t number,
               FilePosition at);
  // A text file's item without an ID: an ID block belongs at offset (just
  // after the item's name).
  void missingInBlock(LWItemID current, std::size_t offset);
  // An imported light that no block names: a block of its own pins it,
  // inserted at offset (the end of the Import block's last line) on a line
  // of its own with indent.
  void missingForImport(const Light &light, std::size_t offset,
                        std::string indent);

  // Gives every item its ID: the declared number, else the next above the
  // highest declared of its type, in the order items were made. Fails on a
  // number declared for two items. Returns the insertions that would pin
  // the IDs of a text file that lacks some, in file order.
  std::vector<TextInsertion> assign(BlockReader &r, Scene &scene) const;

private:
  struct Declared {
    uint32_t number;
    FilePosition at;
  };
  struct Missing {
    LWItemID current;
    std::size_t offset;
    std::string before; // text before " { ID n }"
    std::string after;  // and after it
  };
  std::map<LWItemID, Declared> declared_;
  std::vector<Missing> missing_;
};

} // namespace umbrafold::host
