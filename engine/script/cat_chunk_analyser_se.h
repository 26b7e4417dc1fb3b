// The executor of the content analyser's chunk script: the entry point gets
// (false, pending text, storages, context, results, research level, asap,
// chunk phase, URL) and answers {offset, is_work_done}. storages, context
// (the content strategy's event properties, opaque to scripts) and results
// are handed to the script as engine handles of their kind; the research
// level and the phase are non-negative integers.
// See script_exec.h and analyser_script_exec.h.

#ifndef RZK_ENGINE_SCRIPT_CAT_CHUNK_ANALYSER_SE_H_
#define RZK_ENGINE_SCRIPT_CAT_CHUNK_ANALYSER_SE_H_

#include <cstdint>
#include <string>

#include "engine/script/analyser_script_exec.h"

namespace tarnex::tcx {

class CATChunkAnalyserSE : public AnalyserScriptExec {
 public:
  CATChunkAnalyserSE(lua_State* state, std::string name, ml::SharedTracer tracer);

  // 0 with offset() and isWorkDone() set; 1 when not loaded (the state
  // untouched); 3 on a call or answer failure. Catches std::exception.
  TCX_ERROR call(const std::string& text, void* storages, void* context, void* results,
                 std::uint32_t researchLevel, bool asap, std::uint32_t phase,
                 const std::string& url);
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_CAT_CHUNK_ANALYSER_SE_H_
