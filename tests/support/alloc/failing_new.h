// A planned failure of the global operator new (throwing and nothrow forms)
// for tests of the paths that handle allocation failure. A test binary that
// uses it adds tests/support/alloc/failing_new.cc to its sources (it is kept
// out of rzk_test_support): that file replaces operator new and delete.
//
//   if (!NewFailuresAvailable()) GTEST_SKIP();
//   FailNthNew(2);   // the second operator new from now fails
//   ...
//   FailNthNew(0);
//
// Thread safety: the countdown is per thread.

#ifndef RZK_TESTS_SUPPORT_ALLOC_FAILING_NEW_H_
#define RZK_TESTS_SUPPORT_ALLOC_FAILING_NEW_H_

namespace rzk::test {

// The `n`th operator new on this thread from now (1 = the next) fails;
// 0 cancels.
void FailNthNew(int n);
// Whether the planned failure has happened since the last FailNthNew.
bool NewFailed();
// False where operator new cannot be replaced (ThreadSanitizer builds).
bool NewFailuresAvailable();

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_ALLOC_FAILING_NEW_H_
