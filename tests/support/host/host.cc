/*
 * Wires the test services together and lends them to loaded modules. The constructor registers
 * them with the locator, and CreateService passes that locator to the module in a creation
 * context, along with the storage and the previous instance. Unbalanced() compares reference
 * counts and live totals with their starting values, so it is meant for the point where the
 * services created have been released.
 */
#include "tests/support/host/host.h"

#include "runtime/host/host_resolver.h"
#include "runtime/host/tracer.h"
#include "runtime/host/unpacker.h"
#include "runtime/module/object_creation_context.h"

namespace rzk::host {

// The ledger and allocator addresses handed out here stay valid because both members are declared
// before their users and so are destroyed after them.
Host::Host(rzk::test::HostObject<oru::ITracer>* tracer)
    : tracer_(tracer), unpacker_(&ledger_), resolver_(&allocator_), textServices_(&ledger_) {
  if (tracer_ != nullptr) locator_.Provide(oru::ITracer::kIid, tracer_);
  locator_.Provide(oru::IUnpacker::kIid, &unpacker_);
  locator_.Provide(rzk::IHostResolver::kIid, &resolver_);
  textServices_.ProvideTo(locator_);
}

Host::~Host() {
  // Modules go first: nothing of theirs may outlive the services.
  modules_.clear();
}

FolderDataStorage& Host::AddStorage(const std::string& folder) {
  // Each storage has its own heap block, so the returned reference survives later additions.
  storages_.push_back(std::make_unique<FolderDataStorage>(folder, &ledger_, &allocator_));
  return *storages_.back();
}

ModuleInstance* Host::LoadModule(const std::string& path, std::string* error) {
  std::unique_ptr<ModuleInstance> module = ModuleInstance::Load(path, error);
  if (module == nullptr) return nullptr;
  modules_.push_back(std::move(module));
  return modules_.back().get();
}

oru::result_t Host::CreateService(const ModuleInstance& module, oru::IDataStorage* storage,
                                  oru::IObject* previous, oru::IObject** service) {
  // Value-initialized, so a field not set below is zero.
  oru::ObjectCreationContext context{};
  context.serviceLocator = &locator_;
  context.previousInstance = previous;
  context.dataStorage = storage;
  return module.CreateObject(kCategorizerServiceClassId, &context, service);
}

std::vector<std::string> Host::Unbalanced() const {
  std::vector<std::string> found;
  // Any count but 1 is reported, 0 included: 3 gives "unpacker holds 3 references (1 expected)".
  const auto check = [&](const char* name, std::uint32_t count) {
    if (count != 1)
      found.push_back(std::string(name) + " holds " + std::to_string(count) +
                      " references (1 expected)");
  };
  if (tracer_ != nullptr) check("tracer", tracer_->RefCount());
  check("locator", locator_.RefCount());
  check("unpacker", unpacker_.RefCount());
  check("resolver", resolver_.RefCount());
  check("allocator", allocator_.RefCount());
  for (const auto& [name, count] : textServices_.RefCounts()) check(name.c_str(), count);
  for (const auto& storage : storages_) {
    check(("storage " + storage->root()).c_str(), storage->RefCount());
  }
  if (ledger_.Live() != 0) {
    found.push_back(std::to_string(ledger_.Live()) + " items, streams or converters still alive");
  }
  if (allocator_.LiveBlocks() != 0) {
    found.push_back(std::to_string(allocator_.LiveBlocks()) + " allocator blocks still out");
  }
  return found;
}

}  // namespace rzk::host
