// The abstract strategy a session runs: one process call per feeding call.
//
// A strategy belongs to one session and runs on that session's caller
// thread; it keeps the session's storages list and options by address. The
// objects in the three maps are owned by the strategy; the derived class
// deletes them in its destructor.

#ifndef RZK_ENGINE_STRATEGY_ANALYSIS_STRATEGY_H_
#define RZK_ENGINE_STRATEGY_ANALYSIS_STRATEGY_H_

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/options.h"
#include "engine/session/property_entry.h"
#include "engine/storage/storage.h"
#include "engine/tcx.h"
#include "engine/trace/traceability.h"

namespace tarnex::tcx {

class TCXAnalyser;
class TCXDetector;
class TCXTransformer;

class TCXAnalysisStrategy : public ml::Traceability {
 public:
  TCXAnalysisStrategy(tcx_engine* engine, StorageList* storages, tcx_options* options,
                      tcx_session_event_callback callback, void* context, const char* name);
  ~TCXAnalysisStrategy() override;

  TCXAnalysisStrategy(const TCXAnalysisStrategy&) = delete;
  TCXAnalysisStrategy& operator=(const TCXAnalysisStrategy&) = delete;

  // Register an object under a name unless it is null or the name is taken.
  virtual void addAnalyser(const char* name, std::size_t length, TCXAnalyser* analyser);
  virtual void addDetector(const char* name, std::size_t length, TCXDetector* detector);
  virtual void addTransformer(const char* name, std::size_t length, TCXTransformer* transformer);

  // kind 0 URL check, 1 response data; phase CHUNK_*; verdict is set to 5.
  virtual TCX_ERROR process(const char* url, int kind, const void* data, std::uint32_t length,
                            int phase, std::uint32_t* verdict, PropertyList* results) = 0;
  virtual TCX_ERROR init() { return TCX_OK; }

  const std::string& name() const { return name_; }

 protected:
  std::map<std::string, TCXAnalyser*> analysers_;
  std::map<std::string, TCXDetector*> detectors_;
  std::map<std::string, TCXTransformer*> transformers_;
  tcx_engine* engine_;
  StorageList* storages_;
  tcx_options* options_;
  tcx_session_event_callback callback_;
  void* context_;
  std::string name_;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STRATEGY_ANALYSIS_STRATEGY_H_
