// Pushdown automaton shared by the HTML tokenizer and the JavaScript string
// scanner.
//
// A parser implementation `Impl` derives from StateMachine<Char, Impl>. Its
// states derive from StateMachine::State and live in a LIFO arena owned by the
// machine: an inline block inside the object, then heap blocks chained behind
// it when a pushed state does not fit. The top state consumes each character
// and answers with a transition (a plain function on the implementation) that
// pushes or pops states; a refeed transition has the same character fed again
// to the new top state.
//
// Exceptions thrown by a state's process() pass out of feed() and the
// transition it would have returned is not run, so the stack stays as it was
// before that step and the implementation can still be destroyed.
//
// Not thread-safe: an implementation is used by one thread at a time. The
// machine has no global state.

#ifndef RZK_MARKUP_TOKENIZER_STATE_MACHINE_H_
#define RZK_MARKUP_TOKENIZER_STATE_MACHINE_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace util {

template <typename Char, typename Impl>
class StateMachine {
 public:
  // A transition: run on the implementation after the top state's process().
  typedef void (*Transition)(Impl& impl);

  class State {
   public:
    State(Impl* impl, State* below) : impl_(impl), below_(below) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Consumes one character; null keeps this state on top.
    virtual Transition process(Char ch) = 0;
    virtual ~State() {}

    Impl* impl() const { return impl_; }
    State* below() const { return below_; }

   protected:
    Impl* const impl_;

   private:
    State* const below_;
  };

  StateMachine(const StateMachine&) = delete;
  StateMachine& operator=(const StateMachine&) = delete;

  // Feeds one character; everything it causes happens before this returns.
  void feed(Char ch) {
    do {
      refeed_ = false;
      Transition transition = top_->process(ch);
      if (transition != nullptr) transition(static_cast<Impl&>(*this));
    } while (refeed_);
  }

  State* top() const { return top_; }

  // Overflow blocks held now, and taken from the heap over the machine's life.
  std::size_t overflow_blocks() const {
    std::size_t blocks = 0;
    for (const BlockHeader* b = current_; b->previous != nullptr; b = b->previous) ++blocks;
    return blocks;
  }
  uint64_t overflow_blocks_taken() const { return blocks_taken_; }

  // Transitions. push<S> places a new S on top of the stack.
  template <typename S>
  static void push(Impl& impl) {
    static_cast<StateMachine&>(impl).template place<S>();
  }
  template <typename S>
  static void push_refeed(Impl& impl) {
    StateMachine& machine = impl;
    machine.template place<S>();
    machine.refeed_ = true;
  }
  template <int N>
  static void pop(Impl& impl) {
    static_assert(N >= 1, "pop needs a positive count");
    StateMachine& machine = impl;
    for (int i = 0; i < N; ++i) machine.remove_top();
  }
  static void pop_refeed(Impl& impl) {
    StateMachine& machine = impl;
    machine.remove_top();
    machine.refeed_ = true;
  }

  // Bytes of state storage in the inline block.
  static constexpr uint32_t kInlineStorage = 10224;
  // An overflow block holds this many states of the type whose push needed it.
  static constexpr uint32_t kStatesPerOverflowBlock = 20;

 protected:
  StateMachine() : current_(&inline_block_.header), top_(nullptr), refeed_(false) {
    inline_block_.header.position = inline_block_.storage;
    inline_block_.header.remaining = kInlineStorage;
    inline_block_.header.previous = nullptr;
  }

  // Destroys any states left (the implementation's destructor should call
  // destroy_states() first, while its own fields still exist).
  ~StateMachine() { destroy_states(); }

  // Constructs S on top of the stack with the implementation and the old top.
  // Used by the implementation's constructor for its bottom state and by the
  // push transitions. Throws std::bad_alloc when no block can be had; the
  // stack is then unchanged.
  template <typename S>
  void place() {
    static_assert(alignof(S) <= alignof(std::max_align_t), "state alignment not supported");
    constexpr std::size_t size = RoundUp(sizeof(S));
    if (current_->remaining < size) NewOverflowBlock(size);
    BlockHeader* block = current_;
    char* at = block->position;
    block->position += size;
    block->remaining -= static_cast<uint32_t>(size);
    try {
      top_ = ::new (static_cast<void*>(at)) S(static_cast<Impl*>(this), top_);
    } catch (...) {
      block->position = at;
      block->remaining += static_cast<uint32_t>(size);
      throw;
    }
  }

  // Pops every state, bottom included, then frees the remaining blocks. No
  // state is flushed.
  void destroy_states() {
    while (top_ != nullptr) Release(top_);
    while (current_->previous != nullptr) {
      BlockHeader* previous = current_->previous;
      std::free(current_);
      current_ = previous;
    }
  }

 private:
  struct BlockHeader {
    char* position;         // where the next state goes
    uint32_t remaining;     // bytes left after position
    BlockHeader* previous;  // null for the inline block
  };

  static constexpr std::size_t RoundUp(std::size_t size) {
    return (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  }

  void NewOverflowBlock(std::size_t state_size) {
    const std::size_t storage = state_size * kStatesPerOverflowBlock;
    // The header sits in front of the storage; max_align_t alignment of the
    // allocation and a header padded to it keep states aligned.
    const std::size_t header = RoundUp(sizeof(BlockHeader));
    void* memory = std::malloc(header + storage);
    if (memory == nullptr) throw std::bad_alloc();
    BlockHeader* block = static_cast<BlockHeader*>(memory);
    block->position = static_cast<char*>(memory) + header;
    block->remaining = static_cast<uint32_t>(storage);
    block->previous = current_;
    current_ = block;
    ++blocks_taken_;
  }

  // True when block holds no state.
  bool IsEmpty(BlockHeader* block) const {
    if (block->previous == nullptr) return block->position == inline_block_.storage;
    return block->position == reinterpret_cast<char*>(block) + RoundUp(sizeof(BlockHeader));
  }

  void remove_top() {
    if (top_ == nullptr || top_->below() == nullptr)
      throw std::runtime_error("StateMachine: trying to pop state in depth over the stack");
    Release(top_);
  }

  // Destroys the top state and gives its storage back. Emptied overflow blocks
  // stay current after a pop so that the next push can reuse them; they are
  // freed here, all of them, once the state being popped lives further back.
  void Release(State* state) {
    top_ = state->below();
    state->~State();
    while (current_->previous != nullptr && IsEmpty(current_)) {
      BlockHeader* previous = current_->previous;
      std::free(current_);
      current_ = previous;
    }
    char* at = reinterpret_cast<char*>(state);
    current_->remaining += static_cast<uint32_t>(current_->position - at);
    current_->position = at;
  }

  struct InlineBlock {
    BlockHeader header;
    alignas(std::max_align_t) char storage[kInlineStorage];
  };

  InlineBlock inline_block_;
  BlockHeader* current_;
  State* top_;
  bool refeed_;
  uint64_t blocks_taken_ = 0;
};

}  // namespace util

#endif  // RZK_MARKUP_TOKENIZER_STATE_MACHINE_H_
