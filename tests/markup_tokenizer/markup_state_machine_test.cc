// The state arena: overflow blocks taken, reused and freed across block
// boundaries, destruction with blocks held, and the pop-below-bottom error.
// Run under ASan, a block released too early or written past shows here.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "markup_tokenizer/state_machine.h"

namespace {

// A machine driven by command characters:
//   's' push a small state, 'b' push a big one, 'p' pop 1, 'q' pop 2,
//   'r' pop 1 with refeed (the new top sees the same character), 'x' pop 4.
// Every state writes a fill pattern over its payload when built and checks it
// when destroyed, so two states sharing storage are noticed.
class TestMachine : public util::StateMachine<char, TestMachine> {
 public:
  typedef util::StateMachine<char, TestMachine> Machine;

  TestMachine() { place<Small>(); }
  ~TestMachine() { destroy_states(); }

  void Run(const std::string& commands) {
    for (char ch : commands) feed(ch);
  }

  int live = 0;                        // states alive
  int corrupted = 0;                   // states whose payload changed under them
  std::vector<const void*> addresses;  // of every state pushed, in order
  int refed = 0;                       // characters seen again after a refeed pop

  template <size_t kPayload>
  class Sized : public Machine::State {
   public:
    Sized(TestMachine* impl, Machine::State* below) : State(impl, below) {
      fill_ = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(this) >> 4);
      for (uint8_t& byte : payload_) byte = fill_;
      ++impl_->live;
      impl_->addresses.push_back(this);
    }
    ~Sized() override {
      for (uint8_t byte : payload_) {
        if (byte != fill_) {
          ++impl_->corrupted;
          break;
        }
      }
      --impl_->live;
    }
    Machine::Transition process(char ch) override {
      switch (ch) {
        case 's':
          return &Machine::push<Small>;
        case 'b':
          return &Machine::push<Big>;
        case 'p':
          return &Machine::pop<1>;
        case 'q':
          return &Machine::pop<2>;
        case 'x':
          return &Machine::pop<4>;
        case 'r':
          if (refeeding_) {
            ++impl_->refed;
            return nullptr;
          }
          return &Machine::pop_refeed;
        case 'R':  // the next 'r' seen by this state is the refed one
          refeeding_ = true;
          return nullptr;
        default:
          return nullptr;
      }
    }

   private:
    uint8_t fill_;
    bool refeeding_ = false;
    uint8_t payload_[kPayload];
  };
  typedef Sized<40> Small;
  // Bigger than a block of 20 small states.
  typedef Sized<2000> Big;
};

constexpr size_t kSmall = sizeof(TestMachine::Small);
static_assert(sizeof(TestMachine::Big) > 20 * ((kSmall + 15) / 16 * 16), "");
constexpr size_t kInline = TestMachine::kInlineStorage;

// Small states the inline block holds besides the bottom one.
size_t SmallFits() { return kInline / ((kSmall + 15) / 16 * 16) - 1; }

TEST(StateMachine, PushPastInlineBlockTakesAndPopFreesOverflowBlock) {
  TestMachine machine;
  const size_t fits = SmallFits();
  machine.Run(std::string(fits, 's'));
  EXPECT_EQ(machine.overflow_blocks(), 0u);
  machine.Run("s");
  EXPECT_EQ(machine.overflow_blocks(), 1u);
  // The emptied block stays until a pop needs the block before it.
  machine.Run("p");
  EXPECT_EQ(machine.overflow_blocks(), 1u);
  machine.Run("p");
  EXPECT_EQ(machine.overflow_blocks(), 0u);
  EXPECT_EQ(machine.live, static_cast<int>(fits));
  EXPECT_EQ(machine.corrupted, 0);
}

TEST(StateMachine, PushPopAtBoundaryReusesOneBlock) {
  TestMachine machine;
  machine.Run(std::string(SmallFits(), 's'));
  for (int i = 0; i < 100; ++i) machine.Run("sp");
  EXPECT_EQ(machine.overflow_blocks_taken(), 1u);
  // Every state pushed at the boundary landed on the same storage.
  const void* first = machine.addresses[SmallFits() + 1];
  for (size_t i = SmallFits() + 1; i < machine.addresses.size(); ++i)
    EXPECT_EQ(machine.addresses[i], first);
  EXPECT_EQ(machine.corrupted, 0);
}

TEST(StateMachine, OverflowBlockHoldsTwentyStatesOfThePushedType) {
  TestMachine machine;
  machine.Run(std::string(SmallFits(), 's'));
  machine.Run(std::string(TestMachine::kStatesPerOverflowBlock, 's'));
  EXPECT_EQ(machine.overflow_blocks(), 1u);
  machine.Run("s");
  EXPECT_EQ(machine.overflow_blocks(), 2u);
  machine.Run(std::string(TestMachine::kStatesPerOverflowBlock + 1, 'p'));
  EXPECT_EQ(machine.overflow_blocks(), 1u);
  EXPECT_EQ(machine.corrupted, 0);
}

// An emptied block A stays current; a bigger push chains B after it; when B
// empties, the next pop must free B and A both and land in the block that
// holds the popped state. Later pushes must stay inside their blocks.
TEST(StateMachine, PopFreesEveryEmptiedBlockBackToThePoppedState) {
  TestMachine machine;
  const size_t fits = SmallFits();
  machine.Run(std::string(fits, 's'));
  machine.Run("sp");  // A taken and emptied, still current
  EXPECT_EQ(machine.overflow_blocks(), 1u);
  machine.Run("b");  // does not fit in A's 20 small states: B chained after A
  EXPECT_EQ(machine.overflow_blocks(), 2u);
  machine.Run("p");  // B emptied
  machine.Run("p");  // pops a state of the inline block
  EXPECT_EQ(machine.overflow_blocks(), 0u);
  EXPECT_EQ(machine.live, static_cast<int>(fits));
  // Refill past the boundary several times over: nothing overlaps.
  machine.Run(std::string(60, 's'));
  machine.Run("bbb");
  machine.Run(std::string(63, 'p'));
  EXPECT_EQ(machine.live, static_cast<int>(fits));
  EXPECT_EQ(machine.corrupted, 0);
}

TEST(StateMachine, PopTwoAndFourAcrossBlocks) {
  TestMachine machine;
  machine.Run(std::string(SmallFits() - 1, 's'));
  machine.Run("bbbb");  // first big one into a new block, then its block fills
  EXPECT_GE(machine.overflow_blocks(), 1u);
  machine.Run("x");
  machine.Run("q");
  EXPECT_EQ(machine.overflow_blocks(), 0u);
  EXPECT_EQ(machine.live, static_cast<int>(SmallFits()) - 2);
  EXPECT_EQ(machine.corrupted, 0);
}

TEST(StateMachine, DestructionWithBlocksHeldDestroysAndFreesAll) {
  int live_before_destruction = 0;
  {
    TestMachine machine;
    machine.Run(std::string(SmallFits(), 's'));
    machine.Run(std::string(25, 's') + "bbsbp");
    EXPECT_GE(machine.overflow_blocks(), 3u);
    live_before_destruction = machine.live;
  }
  EXPECT_GT(live_before_destruction, 0);
  // LeakSanitizer reports any block left; a second destruction would crash.
}

TEST(StateMachine, RefeedPopFeedsTheSameCharacterAgain) {
  TestMachine machine;
  machine.Run("Rsr");  // bottom marked; 'r' pops the small state, bottom sees 'r'
  EXPECT_EQ(machine.refed, 1);
  EXPECT_EQ(machine.live, 1);
}

TEST(StateMachine, PopBelowBottomThrowsAndKeepsDonePops) {
  TestMachine machine;
  try {
    machine.Run("p");
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "StateMachine: trying to pop state in depth over the stack");
  }
  EXPECT_EQ(machine.live, 1);
  machine.Run("ss");
  EXPECT_THROW(machine.Run("x"), std::runtime_error);
  EXPECT_EQ(machine.live, 1);  // the two pops that could be done stay done
  machine.Run("sp");           // still usable
  EXPECT_EQ(machine.live, 1);
}

}  // namespace
