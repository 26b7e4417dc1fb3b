// The settings record that strategies exchange with analysers, detectors and
// transformers, and the complete list of its ids.

#ifndef RZK_ENGINE_ANALYSER_WMC_H_
#define RZK_ENGINE_ANALYSER_WMC_H_

#include <cstdint>
#include <string>

#include "engine/session/property_entry.h"

namespace tarnex::tcx {

enum WmcId : std::uint32_t {
  WMC_DEFAULT_CONTENT_TYPE = 0,   // text
  WMC_DEFAULT_CHARSET = 1,        // text
  WMC_SIZE_THRESHOLD = 2,         // number
  WMC_DETECTION_THRESHOLD = 3,    // number
  WMC_CHUNK_TYPE = 4,             // text
  WMC_CONTENT_TYPE = 5,           // text
  WMC_CHARSET = 6,                // text
  WMC_SOURCE_CHARSET = 7,         // text
  WMC_TARGET_CHARSET = 8,         // text
  WMC_CONTENT_LENGTH = 9,         // number
  WMC_CONTENT_LENGTH_OFFSET = 10, // number
  WMC_FLUSH = 11,                 // flag and number
  WMC_SCRIPT_ID = 12,             // text
  WMC_URL = 13,                   // text
  WMC_SKIP_CHUNKS = 14,           // flag
  WMC_ASAP = 15,                  // flag
  WMC_ASSIGN_THRESHOLD = 16,      // number
  WMC_RESEARCH_LEVEL = 17,        // number
};

struct Wmc {
  std::uint32_t id = 0;
  std::uint8_t flag = 0;
  std::uint32_t number = 0;
  std::string text;
  PropertyList properties;  // no id uses it
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_ANALYSER_WMC_H_
