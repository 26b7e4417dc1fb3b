// The options record: one in the engine, one copy in each session.

#ifndef RZK_ENGINE_CORE_OPTIONS_H_
#define RZK_ENGINE_CORE_OPTIONS_H_

#include <cstdint>

struct tcx_options {
  std::uint8_t assignThreshold;     // TCX_OPTION_ASSIGN_THRESHOLD, default 95
  std::uint8_t asapCategorization;  // TCX_OPTION_ASAP_CATEGORIZATION, default 1
  std::uint32_t researchLevel;      // TCX_OPTION_RESEARCH_LEVEL, default 3
  std::uint32_t strategyType;       // TCX_OPTION_STRATEGY_TYPE, default 1
};

#endif  // RZK_ENGINE_CORE_OPTIONS_H_
