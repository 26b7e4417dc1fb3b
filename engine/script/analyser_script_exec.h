// Common part of the content analyser's two executors: the answer table
// {offset = number, is_work_done = boolean} and the cleanup call (the entry
// point with the single argument true). See script_exec.h.

#ifndef RZK_ENGINE_SCRIPT_ANALYSER_SCRIPT_EXEC_H_
#define RZK_ENGINE_SCRIPT_ANALYSER_SCRIPT_EXEC_H_

#include <cstdint>
#include <string>
#include <utility>

#include "engine/script/script_exec.h"

namespace tarnex::tcx {

class AnalyserScriptExec : public ScriptExec {
 public:
  // The trace prefixes of the subclass's failures.
  struct Prefixes {
    const char* call;
    const char* processAnswer;
    const char* cleanup;
  };

  AnalyserScriptExec(lua_State* state, std::string name, ml::SharedTracer tracer,
                     const Prefixes& prefixes)
      : ScriptExec(state, std::move(name), std::move(tracer)), prefixes_(prefixes) {}

  std::uint32_t offset() const { return offset_; }
  bool isWorkDone() const { return isWorkDone_; }

 protected:
  // offset: a number or numeric string, its integer value (0 when it has
  // none) cut to 32 bits, stored before is_work_done is checked;
  // is_work_done: exactly a boolean. Field reads may run metamethods and are
  // protected. Catches std::exception (traced, 3).
  TCX_ERROR processAnswer() override;
  // Calls the entry point with true; a failure is traced and ignored.
  // Catches std::exception, traces it and rethrows it.
  void cleanup() override;
  void resetAnswer() override {
    offset_ = 0;
    isWorkDone_ = false;
  }

  // Traces a failure of the subclass's call (prefix + the exception's text).
  void traceCallFailure(const std::exception& e) const;

 private:
  // Pushes field key of the table on top of the stack (protected).
  void pushField(const char* key);

  Prefixes prefixes_;
  std::uint32_t offset_ = 0;
  bool isWorkDone_ = false;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_ANALYSER_SCRIPT_EXEC_H_
