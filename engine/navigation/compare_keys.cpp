// The order of a key's entries: key texts by unsigned byte values, the shorter text first
// when one is the start of the other, equal texts by record number when duplicates are
// allowed.
#include <cstring>

#include "engine/navigation/navigation.h"

namespace offsweep {

int CompareKeyBytes(const uint8_t* a, int lengthA, const uint8_t* b, int lengthB, int32_t recA,
                    int32_t recB, bool allowDuplicates) {
  const int n = lengthA < lengthB ? lengthA : lengthB;
  // memcmp orders by unsigned bytes too; the texts of a key share long beginnings (the same
  // area, names alike), which a library compare passes many bytes at a time.
  const int order = n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
  if (order != 0) return order > 0 ? 1 : -1;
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
