// The content strategy's analyser ("cat analyser"): runs the environment
// script "text/x-cat-env-analyser" once per URL and the chunk script the
// extendable detector chose on the response's text, both in the session's
// Lua state. The scripts write category weights and reasons into the
// results table (index = category id); the analyser sends every record whose
// weight reaches the assign threshold as a category event:
//   - the URL pass, after the environment script: every such record, then
//     the table is emptied (when a callback is set);
//   - with asap on, after every chunk: every such record not yet reported,
//     a reason-2 record once only (remembered), others on every pass;
//   - the final pass (clear/reset): every such record not yet reported
//     whose reason is not 4, then both scripts are unloaded and the
//     response's state emptied.
// Skip chunks (Wmc 14) is true when the callback answered 0 to the last
// event of the URL pass or of an asap pass; the final pass clears it.
//
// Ownership: owns its two executors; borrows the Lua state, the storages
// and the callback's context.
// Thread safety: the session's caller thread; no locks.
// Exceptions: none caught (see extendable_analyser.h); an exception that an
// executor's cleanup rethrows or that the callback throws passes.

#ifndef RZK_ENGINE_ANALYSER_CAT_ANALYSER_H_
#define RZK_ENGINE_ANALYSER_CAT_ANALYSER_H_

#include <cstdint>
#include <map>
#include <string>

#include "engine/analyser/extendable_analyser.h"
#include "engine/script/cat_chunk_analyser_se.h"
#include "engine/script/cat_env_analyser_se.h"
#include "engine/strategy/cat_data.h"

struct lua_State;

namespace tarnex::tcx {

// The id of the environment script.
inline constexpr char kCatEnvScriptId[] = "text/x-cat-env-analyser";

class CATAnalyser : public ExtendableAnalyser {
 public:
  CATAnalyser(ml::SharedTracer tracer, StorageList* storages, tcx_session_event_callback callback,
              void* context, lua_State* state);

  // The URL pass. 0; the environment script's load or call failure (3).
  TCX_ERROR analyseEnvironment(const char* url) override;
  const char* getName() override { return "cat analyser"; }

  const CatTable& results() const { return results_; }
  bool skipChunks() const { return skipChunks_; }
  const std::string& chunkScriptId() const { return chunkScriptId_; }
  const CATEnvAnalyserSE& environmentExecutor() const { return environment_; }
  const CATChunkAnalyserSE& chunkExecutor() const { return chunk_; }

 protected:
  TCX_ERROR runChunkScript(std::uint32_t* offset, void* context, std::uint32_t phase) override;
  void reportCategories() override;
  void finishCategorization() override;
  // 12 chunk script (loaded the first time only), 13 URL, 15 asap, 16
  // assign threshold, 17 research level; 5 for the rest. 3 for every id
  // without a script database or a Lua state.
  TCX_ERROR setExtProperty(const Wmc* record) override;
  // 14 skip chunks; 5 for the rest.
  TCX_ERROR getExtProperty(Wmc* record) override;

 private:
  // Sends record index as a category event; the callback's answer.
  int sendEvent(std::size_t index);

  lua_State* state_;
  CATEnvAnalyserSE environment_;
  CATChunkAnalyserSE chunk_;
  std::string chunkScriptId_;
  bool asap_ = false;
  std::uint32_t assignThreshold_ = 0;
  std::uint32_t researchLevel_ = 1;
  bool skipChunks_ = false;
  CatTable results_;
  std::map<int, bool> reported_;  // categories the asap pass sends no more
  std::string url_;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_ANALYSER_CAT_ANALYSER_H_
