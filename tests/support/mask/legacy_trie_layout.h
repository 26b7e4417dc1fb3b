// A reference layout for tests: a load-phase mask trie written through the
// append writer in legacy order (`*`, `?`, then bytes unsigned), parents
// before children, with literal chains up to the chain limit.

#ifndef RZK_TESTS_SUPPORT_MASK_LEGACY_TRIE_LAYOUT_H_
#define RZK_TESTS_SUPPORT_MASK_LEGACY_TRIE_LAYOUT_H_

#include "url_database/mask/packed_trie.h"
#include "url_database/mask/packed_trie_build_node.h"

namespace rzk::test {

// Throws std::logic_error if the size pass and the write pass disagree.
um::db::mask::PackedTrie LegacyLayout(const um::db::mask::TrieBuildNode* root);

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_MASK_LEGACY_TRIE_LAYOUT_H_