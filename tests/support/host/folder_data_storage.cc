/*
 * Serves storage items from a folder on disk through POSIX calls. Each path goes through Resolve,
 * which turns it into a file-system path or refuses it, except that a listing of the root skips
 * this step. OpenItem and GetItems check arguments and planned failures around throwing helpers,
 * and turn exceptions into result codes because the interface methods are noexcept. An opened item
 * holds the bytes read at that moment, so later changes to the file do not reach it.
 */
#include "tests/support/host/folder_data_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/result/result_codes.h"
#include "runtime/result/result_from_errno.h"
#include "tests/support/host/storage_item.h"
#include "tests/support/host/utf.h"

namespace rzk::host {
namespace {

constexpr std::uint64_t kLargestItem = 0xFFFFFFFFull;  // below 4 GiB

oru::result_t FromErrno(int error) {
  return oru::ResultFromErrno(static_cast<std::uint32_t>(error));
}

// "sub/a.dat" gives "a.dat"; a path without a slash comes back whole.
std::string_view LastPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Reads the regular file `file` whole into `bytes`.
oru::result_t ReadFile(const std::string& file, std::string* bytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  // Closes the descriptor on every return below, and also when resize throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return FromErrno(errno);
  // A directory can be opened read-only, so this check is what refuses it. Using fstat on the open
  // descriptor means the file checked is the file read.
  if (!S_ISREG(info.st_mode)) return oru::kErrorAccessDenied;
  // Checked before the resize, so an oversized file costs no memory. A size of exactly 0xFFFFFFFF
  // still passes.
  if (static_cast<std::uint64_t>(info.st_size) > kLargestItem) return oru::kErrorFileTooBig;
  bytes->resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  // One read may return fewer bytes than asked for, so the loop goes on from `done`. Bytes
  // appended after the fstat are not read.
  while (done < bytes->size()) {
    const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (got == 0) break;  // shrunk while read
    done += static_cast<size_t>(got);
  }
  // Cuts off the zero bytes left at the end when the file shrank.
  bytes->resize(done);
  return oru::kResultOk;
}

}  // namespace

FolderDataStorage::FolderDataStorage(std::string root, ObjectLedger* ledger,
                                     oru::IAllocator* allocator)
    : root_(std::move(root)), ledger_(ledger), allocator_(allocator) {}

bool FolderDataStorage::Resolve(const oru::wstring_t& path, std::string* file) const {
  std::string relative = Utf8FromUtf16(path.view());
  // c_str() would end at an embedded NUL, and the system call would then see a shorter path than
  // the one checked here.
  if (relative.find('\0') != std::string::npos) return false;
  // Only one slash is dropped: "/a" becomes "a", but "//a" becomes "/a" and is refused for its
  // empty first part.
  if (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  // Every part must name something inside the root.
  size_t begin = 0;
  // The `<=` gives one more round when begin equals the size, so an empty path and a trailing
  // slash are refused. For "a/", begin moves from 0 to 2, and the part found there is empty.
  while (begin <= relative.size()) {
    size_t end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    const std::string_view part(relative.data() + begin, end - begin);
    if (part.empty() || part == "." || part == "..") return false;
    begin = end + 1;
  }
  *file = root_ + "/" + relative;
  return true;
}

oru::result_t FolderDataStorage::OpenItem(const oru::wstring_t* path, std::uint32_t mode,
                                          oru::IObject** item) noexcept {
  // Counted before any check, so refused calls are included.
  openCalls_.fetch_add(1);
  if (path == nullptr || item == nullptr) return oru::kErrorInvalidArgument;
  if (mode != oru::kOpenItemRead) return oru::kErrorNotSupported;
  try {
    return OpenItemOrThrow(*path, item);
  } catch (const std::bad_alloc&) {
    return oru::kErrorOutOfMemory;
  } catch (...) {
    return oru::kErrorUnexpected;
  }
}

oru::result_t FolderDataStorage::OpenItemOrThrow(const oru::wstring_t& path, oru::IObject** item) {
  std::string file;
  if (!Resolve(path, &file)) return oru::kErrorInvalidArgument;
  const std::string name(LastPart(file));
  // Looked up before the disk is touched, so a planned failure also works for a file that does not
  // exist. The key is the last part only: a plan for "a.dat" hits that name in every folder.
  if (const auto planned = failOpen_.find(name); planned != failOpen_.end()) {
    return planned->second;
  }
  std::string bytes;
  if (const oru::result_t result = ReadFile(file, &bytes); oru::Failed(result)) return result;
  *item = new StorageItem(ledger_, name, std::move(bytes));
  return oru::kResultOk;
}

oru::result_t FolderDataStorage::ItemExists(const oru::wstring_t* path,
                                            std::uint8_t* exists) noexcept {
  if (path == nullptr || exists == nullptr) return oru::kErrorInvalidArgument;
  try {
    std::string file;
    if (!Resolve(*path, &file)) return oru::kErrorInvalidArgument;
    // A failed stat and a path that is not a regular file both answer 0 with kResultOk.
    struct stat info {};
    *exists = ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? 1 : 0;
    return oru::kResultOk;
  } catch (...) {
    return oru::kErrorOutOfMemory;
  }
}

oru::result_t FolderDataStorage::RemoveItem(const oru::wstring_t* path) noexcept {
  if (path == nullptr) return oru::kErrorInvalidArgument;
  try {
    std::string file;
    if (!Resolve(*path, &file)) return oru::kErrorInvalidArgument;
    if (::unlink(file.c_str()) != 0) return FromErrno(errno);
    return oru::kResultOk;
  } catch (...) {
    return oru::kErrorOutOfMemory;
  }
}

oru::result_t FolderDataStorage::GetItems(const oru::wstring_t* folder,
                                          oru::vector_t<oru::wstring_t>* names) noexcept {
  listCalls_.fetch_add(1);
  if (folder == nullptr || names == nullptr) return oru::kErrorInvalidArgument;
  if (failListing_ != 0) return failListing_;
  try {
    return GetItemsOrThrow(*folder, names);
  } catch (const std::bad_alloc&) {
    return oru::kErrorOutOfMemory;
  } catch (...) {
    return oru::kErrorUnexpected;
  }
}

oru::result_t FolderDataStorage::GetItemsOrThrow(const oru::wstring_t& folder,
                                                 oru::vector_t<oru::wstring_t>* names) {
  std::string directory = root_;
  if (!folder.empty()) {
    // Resolve refuses a trailing slash, so it is trimmed first: "sub/" is looked up as "sub". A
    // path of slashes alone becomes empty and lists the root, like an empty folder.
    oru::wstring_t path(folder);
    // A folder may end with its separator.
    while (!path.empty() && path.view().back() == u'/') path.resize(path.size() - 1);
    if (!path.empty() && !Resolve(path, &directory)) return oru::kErrorInvalidArgument;
  }
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return FromErrno(errno);
  std::vector<std::string> found;
  {
    // The inner block closes the listing before the names are sorted and converted.
    struct Closer {
      DIR* listing;
      ~Closer() { ::closedir(listing); }
    } closer{listing};
    while (const dirent* entry = ::readdir(listing)) {
      // Copied because a later readdir may overwrite the entry.
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat info {};
      // The entry name is relative to the listed folder, so stat needs the joined path. It follows
      // links, so a link to a regular file is listed; an entry that vanished meanwhile is skipped.
      if (::stat((directory + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        continue;
      }
      found.push_back(name);
    }
  }
  // readdir promises no order; sorting the bytes makes the result repeatable.
  std::sort(found.begin(), found.end());
  for (const std::string& name : found) {
    const std::u16string units = Utf16FromUtf8(name);
    // Names are added to `names` without clearing it first.
    names->emplace_back(units.data(), units.size(), allocator_);
  }
  return oru::kResultOk;
}

}  // namespace rzk::host
