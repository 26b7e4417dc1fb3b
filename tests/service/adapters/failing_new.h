// A planned failure of the global operator new, for tests of the paths that
// handle std::bad_alloc. The binary that includes this header must link
// failing_new_test.cc, which replaces operator new and delete.
//
// Under ThreadSanitizer, whose runtime owns operator new, the replacement is
// left out and FailingNewAvailable() answers false.
//
// Thread safety: the countdown is per thread.

#ifndef RZK_TESTS_SERVICE_ADAPTERS_FAILING_NEW_H_
#define RZK_TESTS_SERVICE_ADAPTERS_FAILING_NEW_H_

namespace rzk::test {

// The `n`th operator new on this thread from now (1 = the next) throws
// std::bad_alloc; 0 cancels.
void FailNthNew(int n);
bool FailingNewAvailable();

}  // namespace rzk::test

#endif  // RZK_TESTS_SERVICE_ADAPTERS_FAILING_NEW_H_
