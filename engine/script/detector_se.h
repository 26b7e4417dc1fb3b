// The executor of the extendable detector's scripts: the entry point gets
// (URL, content collected so far, pseudo type) as strings and answers a
// string: empty while it cannot decide, else the id of the next script.
// See script_exec.h for loading, results, ownership and threads.

#ifndef RZK_ENGINE_SCRIPT_DETECTOR_SE_H_
#define RZK_ENGINE_SCRIPT_DETECTOR_SE_H_

#include <string>

#include "engine/script/script_exec.h"

namespace tarnex::tcx {

class DetectorSE : public ScriptExec {
 public:
  using ScriptExec::ScriptExec;

  // 0 with answer() set; 1 when not loaded (the state untouched); 3 on a
  // call or answer failure. Catches std::exception (traced, 3).
  TCX_ERROR call(const std::string& url, const std::string& content, const std::string& type);

  const std::string& answer() const { return answer_; }

 protected:
  // A string, or a number in its Lua text form.
  TCX_ERROR processAnswer() override;
  void cleanup() override {}
  void resetAnswer() override { answer_.clear(); }

 private:
  std::string answer_;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_DETECTOR_SE_H_
