# Shared compile settings and the test helper for every folder.

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Debug)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The Windows tree is for running under Wine, not for a debugger: line tables are enough for
  # a backtrace; full debug information only made compiling and linking slower.
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(CMAKE_C_FLAGS_DEBUG "-g1")
    set(CMAKE_CXX_FLAGS_DEBUG "-g1")
  endif()
  # The static test programs link in a tenth of the time with lld, when it is there.
  find_program(ZDB_LLD ld.lld)
  if(ZDB_LLD)
    set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/mingw-lld-link.sh)
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/mingw-lld-link.sh)
  endif()
else()
  option(ZDB_SANITIZE "Build with AddressSanitizer and UBSan" ON)
  if(ZDB_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
  # The big test programs link in half the time with lld, when it is there.
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld ZDB_HAVE_LLD)
  if(ZDB_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# GoogleTest from the distribution's sources, built with our own flags.
set(ZDB_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZDB_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

enable_testing()
set(ZDB_TEST_RESULTS ${CMAKE_BINARY_DIR}/test-results)

# zdb_add_tests(<name> SOURCES ... [LIBS ...] [LABELS ...])
# One GoogleTest executable per library, registered as one CTest test that
# writes its case results as XML (build.sh counts cases from those files).
function(zdb_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  if(WIN32)
    set(result "Z:${ZDB_TEST_RESULTS}/${name}.xml")
  else()
    set(result "${ZDB_TEST_RESULTS}/${name}.xml")
  endif()
  add_test(NAME ${name}
           COMMAND ${name} --gtest_output=xml:${result}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  # Window tests share one display: focus, foreground and modal loops of two
  # programs at once get in each other's way.
  if("gui" IN_LIST ARG_LABELS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK display)
    # Their turns make the longest chain of the run: it starts first, the rest fills the other slots.
    set_tests_properties(${name} PROPERTIES COST 10000)
  endif()
endfunction()
