/*
 * Collects the item numbers a scene file declares and the places where a text file lacks one, then
 * settles the final IDs in one go. declare and the two missing functions run during loading and
 * key their records by the item's ID at that time. assign must therefore come after all of them
 * and before anything else renumbers the scene. It builds a map from old to new IDs, applies it,
 * and turns the gaps into text insertions.
 */
#include "host/scenefile/item_ids.h"

#include <algorithm>

#include "host/io/text_syntax.h"

namespace umbrafold::host {
namespace {

const char *typeWord(LWItemType type) {
  switch (type) {
  case LWI_OBJECT:
    return "object";
  case LWI_LIGHT:
    return "light";
  case LWI_CAMERA:
    return "camera";
  default:
    return "bone";
  }
}

std::string quoted(const std::string &name) {
  std::string text;
  text::appendQuoted(text, name);
  return text;
}

} // namespace

void ItemIds::declare(BlockReader &r, const Item &item, uint32_t number,
                      FilePosition at) {
  // emplace keeps the first declaration, so repeating the same number is accepted and later
  // messages cite the first place.
  auto [found, added] = declared_.emplace(item.id, Declared{number, at});
  if (!added && found->second.number != number)
    r.fail(std::string(typeWord(item.type)) + " " + quoted(item.name) +
               " is given ID " + std::to_string(number) + " here and ID " +
               std::to_string(found->second.number) + " at line " +
               std::to_string(found->second.at.line),
           at);
}

void ItemIds::missingInBlock(LWItemID current, std::size_t offset) {
  missing_.push_back({current, offset, "", ""});
}

void ItemIds::missingForImport(const Light &light, std::size_t offset,
                               std::string indent) {
  // With an indent of two blanks, a light named Key and number 7, assign makes this a new line
  // reading: { Light "Key" { ID 7 } }.
  missing_.push_back({light.id, offset,
                      "\n" + indent + "{ Light " + quoted(light.name), " }"});
}

std::vector<TextInsertion> ItemIds::assign(BlockReader &r, Scene &scene) const {
  std::map<LWItemID, LWItemID> newIds;
  auto assignType = [&](const auto &items) {
    // Made anew for each type, so a light and a camera may share a number.
    std::map<uint32_t, const Item *> holders;
    uint32_t highest = 0;
    for (const Item &item : items) {
      auto found = declared_.find(item.id);
      if (found == declared_.end())
        continue;
      const Declared &d = found->second;
      auto [holder, added] = holders.emplace(d.number, &item);
      if (!added)
        r.fail(std::string(typeWord(item.type)) + " " + quoted(item.name) +
                   " is given ID " + std::to_string(d.number) + ", which " +
                   typeWord(item.type) + " " + quoted(holder->second->name) +
                   " has already: give one of them another ID",
               d.at);
      highest = std::max(highest, d.number);
      newIds[item.id] = Scene::itemId(item.type, d.number);
    }
    // Needs the finished first pass, which finds the highest number. With 3 and 7 declared, the
    // items without one get 8, 9 and so on; the gaps stay unused.
    for (const Item &item : items)
      if (!declared_.count(item.id)) {
        // Tested before the increment, so the last number handed out is at most kMaxItemsPerType.
        if (highest >= Scene::kMaxItemsPerType)
          r.fail(std::string("no ID is left for ") + typeWord(item.type) + " " +
                 quoted(item.name));
        newIds[item.id] = Scene::itemId(item.type, ++highest);
      }
  };
  assignType(scene.objects());
  assignType(scene.lights());
  assignType(scene.cameras());
  assignType(scene.bones());
  if (!scene.renumberItems(newIds))
    r.fail("the items' IDs could not be given"); // ruled out above

  std::vector<TextInsertion> insertions;
  for (const Missing &m : missing_) {
    if (declared_.count(m.current))
      continue; // a later block of the same item declares it
    // m.current is the ID from before renumbering, which is what newIds is keyed by.
    const uint32_t number = Scene::itemNumber(newIds.at(m.current));
    insertions.push_back(
        {m.offset,
         m.before + " { ID " + std::to_string(number) + " }" + m.after});
  }
  // Stable, so insertions at the same offset, such as several lights of one Import block, keep the
  // order in which they were reported.
  std::stable_sort(insertions.begin(), insertions.end(),
                   [](const TextInsertion &a, const TextInsertion &b) {
                     return a.offset < b.offset;
                   });
  return insertions;
}

} // namespace umbrafold::host
