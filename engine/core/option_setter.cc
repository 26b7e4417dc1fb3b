/*
 * Writes single option values into a caller's record, chosen by numeric id, and reports each
 * attempt through the tracer. SetOptionFromArgs fetches the value from a variadic list and hands
 * it to SetOption, which holds the one switch that knows the ids. SetDefaultOptions has to come
 * before any such change, since it overwrites all four fields.
 */
#include "engine/core/option_setter.h"

#include "engine/trace/trace_message.h"
#include "engine/trace/traceability.h"

namespace tarnex::tcx {

TCX_ERROR SetOption(tcx_options& options, const ml::SharedTracer& tracer, OptionOwner owner,
                    int optionId, int value) {
  ml::TraceMessage message;
  TCX_ERROR result = TCX_OK;
  switch (optionId) {
    case TCX_OPTION_ASSIGN_THRESHOLD:
      // The trace prints the stored byte, not the argument: 300 is kept as 44 and traced as 44.
      options.assignThreshold = static_cast<std::uint8_t>(value);
      if (tracer) message.appendText("Setting assign threshold to ").appendNumber(options.assignThreshold, "%u");
      break;
    case TCX_OPTION_ASAP_CATEGORIZATION:
      options.asapCategorization = static_cast<std::uint8_t>(value);
      if (tracer) message.appendText("Setting asap categorization to ").appendNumber(options.asapCategorization, "%u");
      break;
    case TCX_OPTION_RESEARCH_LEVEL:
      options.researchLevel = static_cast<std::uint32_t>(value);
      if (tracer) message.appendText("Setting research level to ").appendSigned(value);
      break;
    case TCX_OPTION_STRATEGY_TYPE:
      options.strategyType = static_cast<std::uint32_t>(value);
      if (tracer) {
        message.appendText(owner == OptionOwner::kEngine ? "Setting global strategy type to "
                                                         : "Setting session strategy type to ")
            .appendSigned(value);
      }
      break;
    default:
      if (tracer) {
        message
            .appendText(owner == OptionOwner::kEngine ? "Unsupported engine option with code "
                                                      : "Unsupported session option with code ")
            .appendSigned(optionId);
      }
      result = TCX_UNSUPPORTED;
      break;
  }
  ml::Trace(tracer, message.c_str(), ml::kTraceDetail);
  return result;
}

void SetDefaultOptions(tcx_options& options) {
  options.assignThreshold = 95;
  options.asapCategorization = 1;
  options.researchLevel = TCX_RESEARCH_CONTENT_2;
  options.strategyType = TCX_STRATEGY_LEGACY;
}

TCX_ERROR SetOptionFromArgs(tcx_options& options, const ml::SharedTracer& tracer,
                            OptionOwner owner, int optionId, va_list args) {
  // va_arg on an argument the caller did not pass is undefined, so the list is touched only for
  // ids that carry one. The 0 used otherwise is never stored, because SetOption sends such ids to
  // its default branch.
  const int value = OptionTakesValue(optionId) ? va_arg(args, int) : 0;
  return SetOption(options, tracer, owner, optionId, value);
}

}  // namespace tarnex::tcx
