/*
 * Looks a URL up through one analyser, which fills the weight table, then turns the table into
 * category events and empties it for the next call. Each call to process runs lookup, report and
 * the content decision in that order, so URL categories reach the callback even when the content
 * is then refused. Without a callback nothing drains the table. The data, length, phase and
 * results arguments are not read.
 */
#include "engine/strategy/legacy_cat_strategy.h"

#include <memory>

#include "engine/analyser/wblist_analyser.h"
#include "engine/detector/detector.h"
#include "engine/transform/transformer.h"
#include "engine/trace/trace_message.h"

namespace tarnex::tcx {
namespace {

constexpr char kAnalyserName[] = "wblist";

}  // namespace

LegacyCatStrategy::LegacyCatStrategy(tcx_engine* engine, StorageList* storages,
                                     tcx_options* options, tcx_session_event_callback callback,
                                     void* context, const char* name)
    : TCXAnalysisStrategy(engine, storages, options, callback, context, name) {
  if (tracing()) trace(name_ + " : created", ml::kTraceDetail);
  auto categorizer = std::make_unique<DummyCategorizer>(tracer());
  std::unique_ptr<TCXAnalyser> analyser(createWBListAnalyser(
      engine, storages, categorizer.get(), callback, context, options, kAnalyserName));
  // The map entry is made before release, so an exception from emplace still leaves the analyser
  // with its unique_ptr.
  if (analyser != nullptr) {
    analysers_.emplace(kAnalyserName, analyser.get());
    analyser.release();
  }
  // Released last: if an earlier step throws, the destructor does not run and the unique_ptr frees
  // the categorizer.
  categorizer_ = categorizer.release();
}

LegacyCatStrategy::~LegacyCatStrategy() {
  // Analysers go before the categorizer, whose raw pointer was handed to one of them at creation.
  for (auto& entry : analysers_) delete entry.second;
  for (auto& entry : detectors_) delete entry.second;
  for (auto& entry : transformers_) delete entry.second;
  analysers_.clear();
  detectors_.clear();
  transformers_.clear();
  delete categorizer_;
  if (tracing()) trace(name_ + " : destroyed", ml::kTraceDetail);
}

TCX_ERROR LegacyCatStrategy::process(const char* url, int kind, const void* data,
                                     std::uint32_t length, int phase, std::uint32_t* verdict,
                                     PropertyList* results) {
  if (tracing()) trace(name_ + ": analysis", ml::kTraceDetail);
  if (verdict != nullptr) *verdict = 5;
  if (url != nullptr) {
    if (tracing()) trace(name_ + ": environmental analysis", ml::kTraceDetail);
    const auto found = analysers_.find(kAnalyserName);
    if (found != analysers_.end()) found->second->analyseUrl(url, table_);
  }
  if (callback_ != nullptr) report(url);
  // The level is compared as signed. At level 1 any kind answers 0; at the default level 3 kind 0
  // answers 0 and another kind 2.
  if (static_cast<std::int32_t>(options_->researchLevel) <= TCX_RESEARCH_URL || kind == 0) {
    return TCX_OK;
  }
  if (tracing()) trace(name_ + ": can't analyze content", ml::kTraceError);
  return TCX_UNSUPPORTED;
}

void LegacyCatStrategy::report(const char* url) {
  const std::uint32_t threshold = options_->assignThreshold;
  for (std::size_t i = 0; i < table_.size(); ++i) {
    const std::uint32_t weight = table_[i].weight;
    // Weight 0 means not found, so it is skipped untraced even with a threshold of 0.
    if (weight == 0) continue;
    const std::uint32_t category = static_cast<std::uint32_t>(i);
    // The threshold itself qualifies: at 95, weight 95 is reported and 94 only traced.
    if (weight < threshold) {
      if (tracing()) {
        ml::TraceMessage message("Ignoring found category [");
        message.appendNumber(category)
            .appendText("]: weight [")
            .appendNumber(weight)
            .appendText("] less than threshold [")
            .appendNumber(threshold)
            .appendText("]");
        trace(message.c_str(), ml::kTraceDetail);
      }
      continue;
    }
    if (tracing()) {
      ml::TraceMessage message;
      if (url != nullptr) {
        message.appendText("DB Category Detected for Url [").appendUrl(url).appendText("]: [");
      } else {
        message.appendText("DB Category Detected: [");
      }
      message.appendNumber(category).appendText("]");
      trace(message.c_str(), ml::kTraceDetail);
    }
    // The event lives on the stack for one callback, whose answer is not read.
    tcx_event event;
    AppendCategoryEvent(event.properties, category, weight, TCX_REASON_BASES);
    callback_(context_, TCX_EVENT_CATEGORY, &event);
  }
  table_.clear();
}

}  // namespace tarnex::tcx
