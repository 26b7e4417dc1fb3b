/*
 * Loads a shared library from a private copy and looks up its three exports. Load fills the
 * instance in order, copy, handle, symbols, and hands it out only when all are present; on failure
 * the unique_ptr destroys it and Unload cleans up what was reached. Unload tests and clears each
 * resource separately, so the destructor may run it again after an explicit call. The version
 * readers follow a pointer into the loaded module and answer empty once Unload has cleared it.
 */
#include "tests/support/host/module_instance.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace rzk::host {
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// Copies `source` into a new file made from `pattern` (ending in XXXXXX);
// answers the new file's name, or empty with `*error` set.
std::string CopyToTemporary(const std::string& source, std::string* error) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = "cannot open the module " + source + ": " + ErrnoText(errno);
    return {};
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } inCloser{in};
  const char* directory = std::getenv("TMPDIR");
  std::string pattern =
      std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
      "/librzk_engine-XXXXXX";
  // mkostemp replaces the XXXXXX in place, so it needs a writable, null-terminated buffer; the
  // real name is read back from it afterwards.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int out = ::mkostemp(name.data(), O_CLOEXEC);
  if (out < 0) {
    *error = "cannot make a copy of the module in " + pattern + ": " + ErrnoText(errno);
    return {};
  }
  Closer outCloser{out};
  const std::string copy(name.data());
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = "cannot read the module " + source + ": " + ErrnoText(errno);
      ::unlink(copy.c_str());
      return {};
    }
    if (got == 0) break;
    // write may take fewer bytes than offered, so the remainder is offered again from done.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        *error = "cannot write the module copy " + copy + ": " + ErrnoText(errno);
        ::unlink(copy.c_str());
        return {};
      }
      done += put;
    }
  }
  ::fchmod(out, 0700);
  return copy;
}

}  // namespace

std::unique_ptr<ModuleInstance> ModuleInstance::Load(const std::string& path, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  std::unique_ptr<ModuleInstance> instance(new ModuleInstance());
  instance->sourcePath_ = path;
  instance->copyPath_ = CopyToTemporary(path, error);
  if (instance->copyPath_.empty()) return nullptr;
  // dlopen answers the existing handle for a file that is already loaded, hence the fresh copy.
  // RTLD_NOW reports unresolved functions here instead of at their first call, and RTLD_LOCAL
  // keeps this instance's symbols from resolving those of libraries loaded later.
  instance->handle_ = ::dlopen(instance->copyPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (instance->handle_ == nullptr) {
    const char* cause = ::dlerror();
    *error = "cannot load the module " + path + ": " + (cause != nullptr ? cause : "dlopen failed");
    ::unlink(instance->copyPath_.c_str());
    // Cleared so that the destructor does not unlink the same name again.
    instance->copyPath_.clear();
    return nullptr;
  }
  instance->createObject_ =
      reinterpret_cast<CreateObjectFunction>(::dlsym(instance->handle_, "oruCreateObject"));
  instance->canUnload_ =
      reinterpret_cast<CanUnloadModuleFunction>(::dlsym(instance->handle_, "oruCanUnloadModule"));
  instance->version_ =
      static_cast<const oru::ModuleVersion*>(::dlsym(instance->handle_, "oruModuleVersion"));
  if (instance->createObject_ == nullptr || instance->canUnload_ == nullptr ||
      instance->version_ == nullptr) {
    *error = "the file " + path +
             " is not a categorizer module: it lacks oruCreateObject, oruCanUnloadModule or "
             "oruModuleVersion";
    return nullptr;  // the destructor unloads and removes the copy
  }
  return instance;
}

ModuleInstance::~ModuleInstance() { Unload(); }

void ModuleInstance::Unload() {
  if (handle_ != nullptr) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
  if (!copyPath_.empty()) {
    ::unlink(copyPath_.c_str());
    copyPath_.clear();
  }
  createObject_ = nullptr;
  canUnload_ = nullptr;
  version_ = nullptr;
}

void ModuleInstance::Abandon() {
  // Without a handle Unload skips dlclose but still removes the copy and clears the exports. The
  // mapped code survives the unlink, because the mapping keeps the file's data alive.
  handle_ = nullptr;
  Unload();
}

std::string ModuleInstance::VersionText() const {
  if (version_ == nullptr || version_->versionTextBegin == nullptr ||
      version_->versionTextEnd < version_->versionTextBegin) {
    return {};
  }
  return std::string(version_->versionTextBegin, version_->versionTextEnd);
}

std::string ModuleInstance::ProductVersion() const {
  const std::string text = VersionText();
  static constexpr char kKey[] = "$ProductVersion: ";
  const size_t begin = text.find(kKey);
  if (begin == std::string::npos) return {};
  // sizeof counts the terminating null, hence the - 1. From "$ProductVersion: 1.2 $" this leaves
  // "1.2", cut off before the " $".
  const size_t value = begin + sizeof(kKey) - 1;
  const size_t end = text.find(" $", value);
  if (end == std::string::npos) return {};
  return text.substr(value, end - value);
}

}  // namespace rzk::host
