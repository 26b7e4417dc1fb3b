// The engine handle's record. Made by tcx_engine_create, freed by
// tcx_engine_destroy; databases and sessions keep its address and read it
// only (see engine/tcx.h for the lifetime and threading rules).

#ifndef RZK_ENGINE_CORE_ENGINE_RECORD_H_
#define RZK_ENGINE_CORE_ENGINE_RECORD_H_

#include "engine/core/options.h"
#include "engine/tcx.h"

struct tcx_engine {
  ml::SharedTracer tracer;  // may be empty: nothing is traced
  tcx_options* options = nullptr;  // owned
  tcx_dns_resolver dns = {};       // copy of the last record set
  i_tcx_icu_case_map* caseMap = nullptr;                       // caller's
  i_tcx_icu_charset_detector* charsetDetector = nullptr;       // caller's
  i_tcx_icu_charset_converter_factory* converterFactory = nullptr;  // caller's
};

#endif  // RZK_ENGINE_CORE_ENGINE_RECORD_H_
