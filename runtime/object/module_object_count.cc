/*
 * Holds the live-object counter, constant-initialized and so ready before any dynamic initializer
 * runs.
 */
#include "runtime/object/module_object_count.h"

namespace oru {

std::atomic<std::int32_t> g_moduleObjectCount{0};

}  // namespace oru
