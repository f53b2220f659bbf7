#include <new>

#include "engine/engine_state.h"
#include "engine/store/store.h"
#include "platform/runtime/heap.h"

namespace offsweep {

bool IsOpenStore(const StoreBlock* store) {
  for (StoreListNode* node = Engine.OpenStoreList; node != nullptr; node = node->Next) {
    if (node->Store == store) return true;
  }
  return false;
}

bool AppendOpenStore(StoreBlock* store) {
  void* memory =
      HeapHasRoom(ListNodeCharge) ? HeapGet(ListNodeCharge, sizeof(StoreListNode)) : nullptr;
  if (memory == nullptr) {
    Fail(ResultNoRoomForStore);
    return false;
  }
  StoreListNode* node = new (memory) StoreListNode{nullptr, store};
  StoreListNode** tail = &Engine.OpenStoreList;
  while (*tail != nullptr) tail = &(*tail)->Next;
  *tail = node;
  return true;
}

void RemoveOpenStore(StoreBlock* store) {
  for (StoreListNode** link = &Engine.OpenStoreList; *link != nullptr; link = &(*link)->Next) {
    if ((*link)->Store == store) {
      StoreListNode* node = *link;
      *link = node->Next;
      node->~StoreListNode();
      HeapFree(node, ListNodeCharge);
      return;
    }
  }
}

}  // namespace offsweep
