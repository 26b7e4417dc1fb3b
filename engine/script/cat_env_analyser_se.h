// The executor of the content analyser's URL pass: the entry point gets
// (false, URL, storages, results) and answers {offset, is_work_done}.
// storages is the session's StorageList and results the analyser's
// CatTable, both handed to the script as engine handles of their kind.
// See script_exec.h and analyser_script_exec.h.

#ifndef RZK_ENGINE_SCRIPT_CAT_ENV_ANALYSER_SE_H_
#define RZK_ENGINE_SCRIPT_CAT_ENV_ANALYSER_SE_H_

#include <string>

#include "engine/script/analyser_script_exec.h"

namespace tarnex::tcx {

class CATEnvAnalyserSE : public AnalyserScriptExec {
 public:
  CATEnvAnalyserSE(lua_State* state, std::string name, ml::SharedTracer tracer);

  // 0 with offset() and isWorkDone() set; 1 when not loaded (the state
  // untouched); 3 on a call or answer failure. Catches std::exception.
  TCX_ERROR call(const std::string& url, void* storages, void* results);
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_CAT_ENV_ANALYSER_SE_H_
