// Stores one option value into an options record, as the engine and the
// session set options, with the setter's trace (level 800).
//
// 8-bit options keep the low 8 bits of the value; no value is range-checked.
// Never throws.

#ifndef RZK_ENGINE_CORE_OPTION_SETTER_H_
#define RZK_ENGINE_CORE_OPTION_SETTER_H_

#include <cstdarg>

#include "engine/core/options.h"
#include "engine/tcx.h"

namespace tarnex::tcx {

enum class OptionOwner { kEngine, kSession };

// Ids 1-4 store the value and answer 0; any other id traces the owner's
// "Unsupported ... option with code " text and answers 2. The caller has
// checked the record and refused id 0.
TCX_ERROR SetOption(tcx_options& options, const ml::SharedTracer& tracer, OptionOwner owner,
                    int optionId, int value);

// Whether SetOption reads a value for the id (only then is the variadic
// argument read).
inline bool OptionTakesValue(int optionId) {
  return optionId >= TCX_OPTION_ASSIGN_THRESHOLD && optionId <= TCX_OPTION_STRATEGY_TYPE;
}

// SetOption with the value read, as an int, from the caller's variadic
// arguments when the id takes one.
TCX_ERROR SetOptionFromArgs(tcx_options& options, const ml::SharedTracer& tracer,
                            OptionOwner owner, int optionId, va_list args);

// The defaults: threshold 95, asap 1, research level 3, strategy type 1.
void SetDefaultOptions(tcx_options& options);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_CORE_OPTION_SETTER_H_
