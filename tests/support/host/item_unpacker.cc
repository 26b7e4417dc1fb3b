/*
 * Turns a stored item into a readable stream: Unpack fetches the item's bytes, looks at the first
 * two, and either inflates them into a string the stream owns or wraps them in place. Gunzip does
 * the inflating and keeps no state between calls. Injected failures are decided before the item is
 * touched, from the atomics that FailAll and FailNth set and the call number that Unpack draws.
 */
#include "tests/support/host/item_unpacker.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <utility>

#include "runtime/result/result_codes.h"
#include "tests/support/host/memory_stream.h"
#include "tests/support/host/storage_item.h"

namespace rzk::host {
namespace {

constexpr std::uint64_t kLargestStream = 0xFFFFFFFFull;  // below 4 GiB
constexpr size_t kChunk = 64 * 1024;

}  // namespace

bool ItemUnpacker::IsGzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

oru::result_t ItemUnpacker::Gunzip(std::string_view packed, std::uint64_t limit, std::string* out) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return oru::kErrorOutOfMemory;
  struct Ender {
    z_stream* z;
    ~Ender() { inflateEnd(z); }
  } ender{&z};
  out->clear();
  const auto* next = reinterpret_cast<const Bytef*>(packed.data());
  std::uint64_t left = packed.size();
  char buffer[kChunk];
  for (;;) {
    // zlib counts input in 32 bits: feed it piecewise.
    if (z.avail_in == 0 && left != 0) {
      const uInt piece = static_cast<uInt>(std::min<std::uint64_t>(left, 1u << 30));
      z.next_in = const_cast<Bytef*>(next);
      z.avail_in = piece;
      next += piece;
      left -= piece;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof(buffer);
    const int status = inflate(&z, Z_NO_FLUSH);
    const size_t produced = sizeof(buffer) - z.avail_out;
    // The subtraction cannot wrap, since out never grows past limit. With limit 10 and 8 bytes
    // held, a further 3 are refused before they are appended.
    if (produced > limit - out->size()) return oru::kErrorFileTooBig;
    out->append(buffer, produced);
    if (status == Z_STREAM_END) {
      // Input may run on past a member's end. inflateReset leaves next_in and avail_in alone, so
      // the rest of the current piece is read as the next member's header.
      if (z.avail_in == 0 && left == 0) return oru::kResultOk;
      // Another member follows.
      if (inflateReset(&z) != Z_OK) return oru::kErrorBadImageFormat;
      continue;
    }
    if (status == Z_MEM_ERROR) return oru::kErrorOutOfMemory;
    if (status == Z_BUF_ERROR) {
      // No progress: only more input can help.
      if (z.avail_in == 0 && left != 0) continue;
      return oru::kErrorBadImageFormat;
    }
    if (status != Z_OK) return oru::kErrorBadImageFormat;
    // All input taken, nothing pending and no end: the data stops inside a
    // member.
    if (produced == 0 && z.avail_in == 0 && left == 0) return oru::kErrorBadImageFormat;
  }
}

void ItemUnpacker::FailNth(std::uint64_t n, oru::result_t result) {
  failAtResult_.store(result);
  // With 5 calls made, n = 1 stores 6, the number the next Unpack draws. The result is stored
  // first, so the call that matches finds it in place.
  failAt_.store(n == 0 ? 0 : calls_.load() + n);
}

oru::result_t ItemUnpacker::Unpack(oru::IObject* item, oru::IReadableStream** stream) noexcept {
  const std::uint64_t call = calls_.fetch_add(1) + 1;
  if (item == nullptr || stream == nullptr) return oru::kErrorInvalidArgument;
  // FailAll wins over FailNth, and a call it fails still uses up its number.
  if (const oru::result_t result = failAll_.load(); result != 0) return result;
  if (call == failAt_.load()) return failAtResult_.load();
  IStorageItem* stored = nullptr;
  if (oru::Failed(item->QueryInterface(IStorageItem::kIid, reinterpret_cast<void**>(&stored)))) {
    return oru::kErrorInvalidArgument;
  }
  // Drops the reference from QueryInterface on every way out; a stream that borrows the bytes has
  // taken its own by then.
  struct Releaser {
    IStorageItem* item;
    ~Releaser() { item->Release(); }
  } releaser{stored};
  const char* data = nullptr;
  std::uint64_t size = 0;
  if (const oru::result_t result = stored->GetBytes(&data, &size); oru::Failed(result)) {
    return result;
  }
  try {
    const std::string_view bytes(data, size);
    if (IsGzip(bytes)) {
      gzipItems_.fetch_add(1);
      std::string unpacked;
      if (const oru::result_t result = Gunzip(bytes, kLargestStream, &unpacked);
          oru::Failed(result)) {
        return result;
      }
      *stream = new MemoryStream(ledger_, std::move(unpacked));
    } else {
      if (size > kLargestStream) return oru::kErrorFileTooBig;
      *stream = new MemoryStream(ledger_, stored, data, size);
    }
    return oru::kResultOk;
  } catch (const std::bad_alloc&) {
    return oru::kErrorOutOfMemory;
  } catch (...) {
    return oru::kErrorUnexpected;
  }
}

}  // namespace rzk::host
