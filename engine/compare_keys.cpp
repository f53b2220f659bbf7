// The order of a key's entries: key texts by unsigned byte values, the shorter text first
// when one is the start of the other, equal texts by record number when duplicates are
// allowed.
#include "engine/navigation.h"

namespace offsweep {

int CompareKeyBytes(const uint8_t* a, int lengthA, const uint8_t* b, int lengthB, int32_t recA,
                    int32_t recB, bool allowDuplicates) {
  int n = lengthA < lengthB ? lengthA : lengthB;
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  if (!allowDuplicates || recA == recB) return 0;
  return recA > recB ? 1 : -1;
}

int CompareKeys(const KeyText& a, const KeyText& b, int32_t recA, int32_t recB,
                bool allowDuplicates) {
  return CompareKeyBytes(reinterpret_cast<const uint8_t*>(a.Chars), TextLength(a),
                         reinterpret_cast<const uint8_t*>(b.Chars), TextLength(b), recA, recB,
                         allowDuplicates);
}

int TextLength(const KeyText& text) {
  return text.Length <= KeyText::Capacity() ? text.Length : KeyText::Capacity();
}

}  // namespace offsweep
