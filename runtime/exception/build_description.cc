/*
 * Builds the text that exception::what() keeps: source position and message, then the properties
 * if there are some, then the call stack. All parts go into one local string, so the exception
 * itself is only read here and a failure leaves it unchanged.
 */
#include "runtime/exception/build_description.h"

#include <cstdint>
#include <cstring>

#include "runtime/exception/exception.h"
#include "runtime/format/format_description.h"
#include "runtime/format/format_property.h"

namespace oru::detail {

namespace {

void Append(DescriptionString& text, const char* literal) {
  text.Append(literal, std::strlen(literal));
}

}  // namespace

DescriptionString BuildDescription(const exception& e) {
  const FormatSpec spec;
  DescriptionString text;
  FormatCString(text, spec, e.file());
  Append(text, "(");
  FormatInt32(text, spec, e.line());
  Append(text, "): ");
  FormatCString(text, spec, e.message());
  Append(text, ".");

  const ExceptionData* data = e.data();
  if (data != nullptr && !data->properties.empty()) {
    // Each property is preceded by its newline, so one more closes the last. Without properties a
    // space keeps the stack heading on the message's line.
    Append(text, " Properties:");
    FormatContext context{&text, spec};
    for (const ExceptionProperty& property : data->properties) {
      Append(text, "\n");
      FormatProperty(context, property);
    }
    Append(text, "\n");
  } else {
    Append(text, " ");
  }

  Append(text, "Call stack:\n");
  if (data != nullptr) {
    FormatSpec number = spec;
    // Two columns keep the addresses aligned up to frame 99.
    number.width = 2;
    int32_t index = 0;
    for (void* address : data->callStack) {
      FormatInt32(text, number, index++);
      Append(text, "# ");
      FormatUnsigned(text, spec, reinterpret_cast<uintptr_t>(address), 16, "", 0);
      Append(text, "\n");
    }
  }
  return text;
}

}  // namespace oru::detail
