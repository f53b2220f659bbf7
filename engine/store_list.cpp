#include <new>

#include "engine/engine_state.h"
#include "engine/store.h"
#include "platform/heap.h"

namespace offsweep {

bool IsOpenStore(const StoreBlock* store) {
  for (StoreListNode* node = OpenStoreList; node != nullptr; node = node->Next) {
    if (node->Store == store) return true;
  }
  return false;
}

void AppendOpenStore(StoreBlock* store) {
  if (!HeapHasRoom(ListNodeCharge)) return Fail(ResultNoRoomForStore);
  void* memory = HeapGet(ListNodeCharge, sizeof(StoreListNode));
  if (memory == nullptr) return Fail(ResultNoRoomForStore);
  StoreListNode* node = new (memory) StoreListNode{nullptr, store};
  StoreListNode** tail = &OpenStoreList;
  while (*tail != nullptr) tail = &(*tail)->Next;
  *tail = node;
}

void RemoveOpenStore(StoreBlock* store) {
  for (StoreListNode** link = &OpenStoreList; *link != nullptr; link = &(*link)->Next) {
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
