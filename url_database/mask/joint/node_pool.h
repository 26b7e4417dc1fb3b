// A growing pool of default-constructed objects that are freed together.
//
// The first block holds 10 objects and every further block twice as many as
// the one before, at most 12,000, so small tries stay small and large ones
// take few allocations. Objects never move. Not thread-safe.

#ifndef RZK_URL_DATABASE_MASK_JOINT_NODE_POOL_H_
#define RZK_URL_DATABASE_MASK_JOINT_NODE_POOL_H_

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace um {
namespace db {
namespace mask {
namespace joint {

template <class T>
class NodePool {
 public:
  static constexpr size_t kFirstBlock = 10;
  static constexpr size_t kLargestBlock = 12000;

  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  T* New() {
    if (used_ == blockSize_) {
      blockSize_ = blocks_.empty() ? kFirstBlock : std::min(blockSize_ * 2, kLargestBlock);
      blocks_.push_back(std::make_unique<T[]>(blockSize_));
      used_ = 0;
    }
    return &blocks_.back()[used_++];
  }

  size_t blocks() const { return blocks_.size(); }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t blockSize_ = 0;
  size_t used_ = 0;
};

}  // namespace joint
}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_JOINT_NODE_POOL_H_