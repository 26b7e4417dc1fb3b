// tn::web_content_categorizer_engine::ReadUnpackedFilesFromStorage: the
// unpacked database items of one storage folder whose names fit a mask.
//
//   ReadableStreamList items = ReadUnpackedFilesFromStorage(
//       locator, storage, u"db", u"pc????.dat");
//
// In the mask every '?' stands for one decimal digit; every other unit must
// equal the name's (case counts) and the lengths must agree. Items come in
// the storage's listing order; each is opened (mode 0), unpacked through the
// host's unpacker (0x6ef3329b tracer and 0xda859bd3 unpacker, both asked
// anew per call) and kept as a stream with one reference; the opened items
// are released at once. Progress is traced at level 700.
//
// Exceptions: oru::CheckFailedException for a null locator, a null storage
// or an empty mask; oru::CheckResultFailedException with the host's result
// for a failed host call; std::bad_alloc. Nothing is returned then, and every
// reference taken is released. Thread safety: no state; may run on several
// threads at once as far as the host's storage and unpacker allow.

#ifndef RZK_SERVICE_DATA_STORAGE_READER_H_
#define RZK_SERVICE_DATA_STORAGE_READER_H_

#include "runtime/host/data_storage.h"
#include "runtime/host/service_locator.h"
#include "runtime/string/basic_string.h"
#include "service/tcx_engine.h"

namespace tn::web_content_categorizer_engine {

using tn::engines::ReadableStreamList;

ReadableStreamList ReadUnpackedFilesFromStorage(oru::IServiceLocator* locator,
                                                oru::IDataStorage* storage,
                                                const oru::wstring_t& folder,
                                                const oru::wstring_t& mask);

// Whether `name` fits `mask` ('?' = one digit '0'-'9').
bool MatchesItemMask(const oru::wstring_t& name, const oru::wstring_t& mask) noexcept;

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_DATA_STORAGE_READER_H_
