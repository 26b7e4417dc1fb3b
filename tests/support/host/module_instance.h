// rzk::host::ModuleInstance: one loaded instance of librzk_engine.so.
//
// Load copies the module file to a new file of its own (in $TMPDIR or /tmp)
// and opens the copy with dlopen, so that every instance is a separate load
// with its own globals and object count, as a hot update needs; the copy is
// removed when the instance is unloaded. The instance is reached only
// through the module's three exports.
//
// Unload (also run by the destructor) closes the module; the host calls it
// only when CanUnloadModule() answers 0, after every object of the module
// is released.
//
// Thread safety: the exports may be called from any thread; Load and Unload
// belong to the owner.

#ifndef RZK_TESTS_SUPPORT_HOST_MODULE_INSTANCE_H_
#define RZK_TESTS_SUPPORT_HOST_MODULE_INSTANCE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "module/module_version.h"
#include "runtime/host/object.h"
#include "runtime/module/object_creation_context.h"

namespace rzk::host {

// The class id of the module's categorizer service.
inline constexpr std::uint32_t kCategorizerServiceClassId = 0x198837f3;

class ModuleInstance {
 public:
  using CreateObjectFunction = oru::result_t (*)(std::uint32_t, oru::ObjectCreationContext*,
                                                 oru::IObject**);
  using CanUnloadModuleFunction = oru::result_t (*)();

  // Loads a copy of the module at `path`; null with `*error` set to a
  // message naming the file and the cause.
  static std::unique_ptr<ModuleInstance> Load(const std::string& path, std::string* error);

  ~ModuleInstance();
  ModuleInstance(const ModuleInstance&) = delete;
  ModuleInstance& operator=(const ModuleInstance&) = delete;

  oru::result_t CreateObject(std::uint32_t classId, oru::ObjectCreationContext* context,
                             oru::IObject** object) const {
    return createObject_(classId, context, object);
  }
  oru::result_t CanUnloadModule() const { return canUnload_(); }
  const oru::ModuleVersion& Version() const { return *version_; }
  // The version text between the record's two pointers.
  std::string VersionText() const;
  // The value after "$ProductVersion: " up to " $", or empty.
  std::string ProductVersion() const;

  // dlclose, then removes the copy. Nothing may be called afterwards.
  void Unload();
  // Removes the copy but leaves the module loaded for the rest of the
  // process: for objects of the module that are still alive.
  void Abandon();
  bool loaded() const { return handle_ != nullptr; }

  // The file that was loaded (the copy) and the file it was copied from.
  const std::string& copyPath() const { return copyPath_; }
  const std::string& sourcePath() const { return sourcePath_; }

 private:
  ModuleInstance() = default;

  void* handle_ = nullptr;
  CreateObjectFunction createObject_ = nullptr;
  CanUnloadModuleFunction canUnload_ = nullptr;
  const oru::ModuleVersion* version_ = nullptr;
  std::string copyPath_;
  std::string sourcePath_;
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_MODULE_INSTANCE_H_
