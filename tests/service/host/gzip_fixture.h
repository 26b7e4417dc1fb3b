// gzip members made with zlib, for the unpacker's tests.

#ifndef RZK_TESTS_SERVICE_HOST_GZIP_FIXTURE_H_
#define RZK_TESTS_SERVICE_HOST_GZIP_FIXTURE_H_

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace rzk::host::testing {

inline std::string Gzip(std::string_view text) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace rzk::host::testing

#endif  // RZK_TESTS_SERVICE_HOST_GZIP_FIXTURE_H_
