# rzk_add_library(NAME DIR [DEPS...]): one static library from every .cc under DIR.
function(rzk_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${RZK_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# rzk_add_gtest(NAME [DEPS...]): one test binary from every *_test.cc in the
# current folder, registered with CTest test by test.
function(rzk_add_gtest name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${RZK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()

# rzk_add_bench(NAME [LIBS...]): the Google Benchmark program NAME from
# NAME.cc in the current folder, linked with LIBS.
function(rzk_add_bench name)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cc)
  target_compile_options(${name} PRIVATE ${RZK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark
                        benchmark::benchmark_main)
endfunction()

# rzk_add_fuzz(NAME [LIBS...]): the libFuzzer target NAME from NAME.cc in the
# current folder, linked with LIBS. Its seed corpus, corpus/NAME/, is replayed
# once as the CTest test fuzz_replay.NAME.
function(rzk_add_fuzz name)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cc)
  target_compile_options(${name} PRIVATE ${RZK_WARNINGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(EXISTS ${corpus})
    add_test(NAME fuzz_replay.${name} COMMAND ${name} -runs=0 ${corpus})
  endif()
endfunction()
