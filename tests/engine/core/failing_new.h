// A planned failure of the global operator new (throwing and nothrow forms)
// for tests of the paths that handle allocation failure. The test binary
// links failing_new_test.cc, which replaces operator new and delete.
//
// Thread safety: the countdown is per thread.

#ifndef RZK_TESTS_ENGINE_CORE_FAILING_NEW_H_
#define RZK_TESTS_ENGINE_CORE_FAILING_NEW_H_

namespace engine_test {

// The `n`th operator new on this thread from now (1 = the next) fails;
// 0 cancels.
void FailNthNew(int n);
// Whether the planned failure has happened since the last FailNthNew.
bool NewFailed();
// False where operator new cannot be replaced (ThreadSanitizer builds).
bool NewFailuresAvailable();

}  // namespace engine_test

#endif  // RZK_TESTS_ENGINE_CORE_FAILING_NEW_H_
