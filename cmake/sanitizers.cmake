if(RZK_SANITIZE)
  set(RZK_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
  add_compile_options(${RZK_SAN_FLAGS})
  add_link_options(${RZK_SAN_FLAGS})
endif()
if(RZK_TSAN)
  # ThreadSanitizer build of the tests that share state between threads.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(RZK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "RZK_FUZZ needs clang (CXX=clang++)")
  endif()
  # Coverage instrumentation for every library the fuzz targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
