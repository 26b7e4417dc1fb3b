// The analyser interface and its two default bases.
//
// An analyser belongs to one session and is called on that session's caller
// thread. Classes that look at a setting's id answer TCX_INVALID_ARG for a
// null record and for an id they do not handle; the defaults here answer 0.

#ifndef RZK_ENGINE_ANALYSER_ANALYSER_H_
#define RZK_ENGINE_ANALYSER_ANALYSER_H_

#include <cstddef>
#include <cstdint>

#include "engine/analyser/wmc.h"
#include "engine/strategy/cat_data.h"
#include "engine/tcx.h"

namespace tarnex::tcx {

class TCXAnalyser {
 public:
  TCXAnalyser(tcx_session_event_callback callback = nullptr, void* context = nullptr)
      : callback_(callback), context_(context) {}
  virtual ~TCXAnalyser() = default;

  virtual TCX_ERROR reset() { return clear(); }
  virtual TCX_ERROR analyseEnvironment(const char* url) = 0;
  virtual TCX_ERROR analyseUrl(const char* url, CatTable& table) = 0;
  virtual TCX_ERROR processChunk(const char* data, std::size_t size, void* context,
                                 std::uint32_t phase) = 0;
  virtual TCX_ERROR clear() { return TCX_OK; }
  virtual TCX_ERROR setProperty(const Wmc* record) { return TCX_OK; }
  virtual TCX_ERROR getProperty(Wmc* record) { return TCX_OK; }
  virtual int getKind() = 0;
  virtual const char* getName() = 0;

 protected:
  tcx_session_event_callback callback_;
  void* context_;
};

// An analyser whose analysis operations answer TCX_NOT_IMPLEMENTED.
class TNotImplementedAnalyser : public TCXAnalyser {
 public:
  using TCXAnalyser::TCXAnalyser;
  TCX_ERROR analyseEnvironment(const char*) override { return TCX_NOT_IMPLEMENTED; }
  TCX_ERROR analyseUrl(const char*, CatTable&) override { return TCX_NOT_IMPLEMENTED; }
  TCX_ERROR processChunk(const char*, std::size_t, void*, std::uint32_t) override {
    return TCX_NOT_IMPLEMENTED;
  }
};

// URL and content.
class TEnvContentAnalyser : public TNotImplementedAnalyser {
 public:
  using TNotImplementedAnalyser::TNotImplementedAnalyser;
  int getKind() override { return 2; }
  const char* getName() override { return "environmental-content analyser"; }
};

// URL only.
class TEnvAnalyser : public TNotImplementedAnalyser {
 public:
  using TNotImplementedAnalyser::TNotImplementedAnalyser;
  int getKind() override { return 0; }
  const char* getName() override { return "environment analyser"; }
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_ANALYSER_ANALYSER_H_
