#include <gtest/gtest.h>

#include <dlfcn.h>

#ifndef RZK_MODULE_PATH
#error "RZK_MODULE_PATH names the built module"
#endif

// The built module loads as a host would load it.
TEST(ModuleBuild, LoadsWithDlopen) {
  void* module = dlopen(RZK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  EXPECT_EQ(dlclose(module), 0);
}
