# Everything comes from Debian packages (scripts/setup.sh installs them).
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(PkgConfig REQUIRED)

# Tests only: GoogleTest, and OpenSSL for an MD5 independent of the library's.
# (Hyperscan and Gumbo, the benchmarks' baselines, are found in bench/.)
if(RZK_TESTS)
  find_package(GTest REQUIRED)
  find_package(OpenSSL REQUIRED)
endif()
if(RZK_BENCH AND NOT RZK_SANITIZE)
  find_package(benchmark QUIET)
endif()

# Lua 5.4, C++ build: Lua errors unwind C++ frames.
find_path(LUA_INCLUDE_DIR lua.hpp PATH_SUFFIXES lua5.4 REQUIRED)
find_library(LUA_CXX_LIBRARY NAMES lua5.4-c++ REQUIRED)
add_library(rzk::lua INTERFACE IMPORTED)
target_include_directories(rzk::lua INTERFACE ${LUA_INCLUDE_DIR})
target_link_libraries(rzk::lua INTERFACE ${LUA_CXX_LIBRARY} ${CMAKE_DL_LIBS} m)

# Lrexlib over PCRE2, opened under the name "rex_pcre".
find_library(LUA_REX_PCRE2_LIBRARY NAMES lua5.4-rex-pcre2 REQUIRED)
add_library(rzk::lua_rex_pcre INTERFACE IMPORTED)
target_link_libraries(rzk::lua_rex_pcre INTERFACE ${LUA_REX_PCRE2_LIBRARY})

# PCRE 8, with UTF-8 and Unicode properties.
pkg_check_modules(PCRE REQUIRED IMPORTED_TARGET libpcre)
add_library(rzk::pcre ALIAS PkgConfig::PCRE)

add_library(rzk::boost INTERFACE IMPORTED)
target_link_libraries(rzk::boost INTERFACE Boost::headers)
