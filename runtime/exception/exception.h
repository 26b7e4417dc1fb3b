// The framework's exception classes: oru::exception (source file, line and a
// shared data with message, call stack and properties), oru::Exception (adds
// a 16-bit message) and ExceptionBase, the empty intermediate template that
// the concrete classes derive through.
//
// Copies share one data (reference counted). what() assembles file, line,
// message, properties and call stack on first use and keeps the text; it
// never throws.
//
// Thread safety: an exception belongs to the thread that throws and handles
// it; the data's count is atomic.

#ifndef RZK_RUNTIME_EXCEPTION_EXCEPTION_H_
#define RZK_RUNTIME_EXCEPTION_EXCEPTION_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>

#include "runtime/exception/exception_data.h"
#include "runtime/exception/exception_properties.h"
#include "runtime/host/types.h"
#include "runtime/string/basic_string.h"

namespace oru {

// Frames of the exception machinery that the module's exceptions leave out
// of their call stacks, so that the innermost frame is the throwing code:
// CaptureCallStack, exception, Exception, ExceptionBase, ResultCodeException.
inline constexpr size_t kExceptionSkipFrames = 5;

namespace detail {

// Keeps the calling constructor a frame of its own: the base constructor
// call before it is then not a tail call, whatever the optimisation.
inline void KeepFrame() { asm volatile("" ::: "memory"); }

}  // namespace detail

class exception : public std::exception {
 public:
  // File and line only: no shared data until it is first needed.
  exception(const char* file, int32_t line) noexcept;
  // Creates the shared data, stores the message and captures the call stack
  // without the `skip` innermost frames (CaptureCallStack's and this
  // constructor's included). Throws std::bad_alloc.
  __attribute__((noinline))
  exception(const char* file, int32_t line, const char* message, size_t skip);

  exception(const exception& other) noexcept;
  exception& operator=(const exception& other) noexcept;
  ~exception() override;

  // The description: "file(line): message." then the properties and the
  // call stack. "Unknown exception" without shared data; the message when
  // the description cannot be built.
  const char* what() const noexcept override;

  // The result the exception stands for: "oru.result" (tag 20), else
  // ResultFromErrno of "os.result" (tag 21), else GetModuleResult.
  result_t GetResult() const noexcept;
  // "os.module_result" (tag 7): 0 when empty, 0x80010100 otherwise; without
  // it 0x80000151.
  result_t GetModuleResult() const noexcept;

  // The shared data, created on first use. Throws std::bad_alloc.
  detail::ExceptionData& GetData();
  // The shared data, or null.
  const detail::ExceptionData* data() const noexcept { return data_; }

  // The property bag (creating the shared data). Throws std::bad_alloc.
  ExceptionProperties& Properties() { return GetData().properties; }
  // The entry with the name, or null.
  const detail::ExceptionProperty* FindProperty(const char* name, size_t length) const noexcept;

  const char* file() const noexcept { return file_; }
  int32_t line() const noexcept { return line_; }
  // The narrow message; "" without shared data.
  const char* message() const noexcept;

 private:
  const char* file_;
  int32_t line_;
  detail::ExceptionData* data_ = nullptr;
};

class Exception : public exception {
 public:
  Exception(const char* file, int32_t line) noexcept : exception(file, line) {}
  __attribute__((noinline))
  Exception(const char* file, int32_t line, const char* message, size_t skip);

  // A new copy of the 16-bit message (which the module leaves empty).
  virtual wstring_t GetMessage() const;

  const wstring_t& message16() const noexcept { return message16_; }

 protected:
  wstring_t message16_;
};

// The empty intermediate of every concrete exception class: Derived derives
// from ExceptionBase<Derived, Base>, which passes its constructor arguments
// on. The forwarding constructor stays a frame of its own, so that the
// number of frames left out of a call stack is the same in every build.
template <class Derived, class Base>
class ExceptionBase : public Base {
 public:
  template <class... Args, class = std::enable_if_t<(sizeof...(Args) >= 2)>>
  __attribute__((noinline)) ExceptionBase(Args&&... args) : Base(std::forward<Args>(args)...) {
    detail::KeepFrame();
  }
};

}  // namespace oru

#endif  // RZK_RUNTIME_EXCEPTION_EXCEPTION_H_
