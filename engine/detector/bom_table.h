// Byte-order marks and the charsets they name, longest-first where marks
// share a beginning (FF FE 00 00 reads as UTF-32LE, not UTF-16LE).

#ifndef RZK_ENGINE_DETECTOR_BOM_TABLE_H_
#define RZK_ENGINE_DETECTOR_BOM_TABLE_H_

#include <cstdint>

namespace tarnex::tcx {

struct BomEntry {
  std::uint8_t length;  // 0 ends the table
  std::uint8_t bytes[4];
  char charset[32];
};

// 12 marks, then an entry of length 0.
extern const BomEntry bomTable[13];

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_DETECTOR_BOM_TABLE_H_
