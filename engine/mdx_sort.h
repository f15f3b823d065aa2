#pragma once
// Orders of many index entries at once, for building a tag and for inserting a batch of
// entries (keys back to back, each `keyLength` bytes, as the tag stores them). Not for callers
// outside the production index.
#include "engine/mdx_key.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::mdx {

// The entries' order by key, then record number: a permutation of 0..n-1.
std::vector<uint32_t> SortedByKeyAndRecno(KeyType type, std::string_view keys, uint32_t keyLength,
                                          const std::vector<uint32_t>& recnos);
// The same for entries given in record order (each record number above the one before): the
// distinct keys are sorted once and equal keys keep the order they came in.
std::vector<uint32_t> SortedByDistinctKeys(KeyType type, std::string_view keys, uint32_t keyLength);

} // namespace engine::mdx
