// A static table of records (controls, labels, menu entries) linked in table
// order through their `next` fields, as the toolkit walks them.
#pragma once
#include <cstddef>

template <typename T, size_t N>
T* Chain(T (&items)[N]) {
  for (size_t i = 0; i + 1 < N; ++i) items[i].next = &items[i + 1];
  items[N - 1].next = nullptr;
  return items;
}
