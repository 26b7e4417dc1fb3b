// oru::NonCopyable: a base that forbids copying and moving its derived class.

#ifndef RZK_RUNTIME_OBJECT_NON_COPYABLE_H_
#define RZK_RUNTIME_OBJECT_NON_COPYABLE_H_

namespace oru {

class NonCopyable {
 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;

 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;
};

}  // namespace oru

#endif  // RZK_RUNTIME_OBJECT_NON_COPYABLE_H_
