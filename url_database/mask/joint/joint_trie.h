// The load-phase trie of the joint engine: symbol sequences (host parts or
// path parts) inserted one by one, each distinct sequence numbered in order
// of first insertion from 0. At commit it is packed by PackedTrie::Build.
//
// Children are kept in ascending signed symbol order, which is the order the
// packed writer needs. Not thread-safe.

#ifndef RZK_URL_DATABASE_MASK_JOINT_JOINT_TRIE_H_
#define RZK_URL_DATABASE_MASK_JOINT_JOINT_TRIE_H_

#include <cstddef>
#include <cstdint>

#include "url_database/mask/joint/node_pool.h"
#include "url_database/mask/packed_trie.h"
#include "url_database/mask/packed_trie_build_node.h"

namespace um {
namespace db {
namespace mask {
namespace joint {

class JointTrie {
 public:
  // Ids 0xFFFFFFFE and 0xFFFFFFFF are the part keys of the any-part and the
  // empty part; sequence ids stay below them.
  static constexpr uint32_t kMaxIds = 0xFFFFFFFE;

  JointTrie() = default;
  JointTrie(const JointTrie&) = delete;
  JointTrie& operator=(const JointTrie&) = delete;

  // Inserts a non-empty sequence; answers its id (the first id it got when
  // it is already there). Throws std::out_of_range when the ids run out.
  uint32_t Insert(const int32_t* symbols, size_t count);

  uint32_t nextId() const { return nextId_; }
  bool empty() const { return root_.firstChild == nullptr; }
  TrieBuildNode* root() { return &root_; }

  // The packed form; requires a non-empty trie.
  PackedTrie Pack() { return PackedTrie::Build(&root_); }

 private:
  TrieBuildNode root_;
  NodePool<TrieBuildNode> nodes_;
  uint32_t nextId_ = 0;
};

}  // namespace joint
}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_JOINT_JOINT_TRIE_H_