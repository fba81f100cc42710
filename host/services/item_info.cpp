// "LW Item Info 3": items, their order, names, parents and parameters.
#include "host/services/active_scene.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

LWItemID first(LWItemType type, LWItemID parent) {
  const Scene *s = activeScene();
  return s ? s->firstItem(type, parent) : LWITEM_NULL;
}

LWItemID next(LWItemID item) {
  const Scene *s = activeScene();
  return s ? s->nextItem(item) : LWITEM_NULL;
}

// Calls visit on every item: objects, lights, cameras, bones; stops when
// visit returns true.
template <class Visit> void forEachItem(const Scene &s, Visit visit) {
  // Returns true as soon as visit does, which is what lets the chain below stop early.
  auto each = [&](const auto &items) {
    for (const Item &item : items)
      if (visit(item))
        return true;
    return false;
  };
  // The || chain is there for its short circuit: once one list reports a stop, the later lists are
  // not walked. The final value is not needed.
  each(s.objects()) || each(s.lights()) || each(s.cameras()) || each(s.bones());
}

// The first child of parent after prevChild (0: the first child at all).
LWItemID childAfter(LWItemID parent, LWItemID prevChild) {
  const Scene *s = activeScene();
  if (!s)
    return LWITEM_NULL;
  LWItemID found = LWITEM_NULL;
  // With prevChild 0 the search is open from the start, so the first item with this parent wins.
  bool passed = prevChild == LWITEM_NULL;
  forEachItem(*s, [&](const Item &item) {
    if (passed && item.parent == parent) {
      found = item.id;
      return true;
    }
    // Set only after the test above, so prevChild itself is not returned. With children 5 and 7 in
    // that order and prevChild 5, item 5 opens the search and 7 is found. If prevChild is not in
    // the scene, the search never opens and the result is null.
    passed = passed || item.id == prevChild;
    return false;
  });
  return found;
}

LWItemID firstChild(LWItemID parent) { return childAfter(parent, 0); }

LWItemID nextChild(LWItemID parent, LWItemID prevChild) {
  // Null must be caught here, since childAfter reads it as a request for the first child and a
  // loop over the children would start again.
  return prevChild == LWITEM_NULL ? LWITEM_NULL : childAfter(parent, prevChild);
}

LWItemID parentOf(LWItemID item) {
  const Scene *s = activeScene();
  const Item *it = s ? s->item(item) : nullptr;
  return it ? it->parent : LWITEM_NULL;
}

// -1 for no item.
LWItemType typeOf(LWItemID item) {
  const Scene *s = activeScene();
  const Item *it = s ? s->item(item) : nullptr;
  return it ? it->type : -1;
}

const char *nameOf(LWItemID item) {
  const Scene *s = activeScene();
  const Item *it = s ? s->item(item) : nullptr;
  return it ? it->name.c_str() : nullptr;
}

void param(LWItemID item, LWItemParam kind, LWTime time, LWDVector out) {
  const Scene *s = activeScene();
  store(s ? s->param(item, kind, time) : Vec3{}, out);
}

} // namespace

LWItemInfo itemInfoService() {
  return LWItemInfo{first,    next,   firstChild, nextChild,
                    parentOf, typeOf, nameOf,     param};
}

} // namespace umbrafold::host
