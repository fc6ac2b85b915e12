# Shared compile settings and the test helper for every folder.

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Debug)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Line tables are enough for a backtrace and for the sanitizers' reports (file and line); the full
# view of variables made compiling and linking a fifth slower, and no one debugs the test trees.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(CMAKE_C_FLAGS_DEBUG "-g1")
  set(CMAKE_CXX_FLAGS_DEBUG "-g1")
endif()

if(WIN32)
  enable_language(RC)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The same 8 MiB of stack as on Linux, for the main thread and every thread started without a
  # size: a statement nested to the parser's limit needs more than the default 1 MiB.
  add_link_options(-Wl,--stack,8388608)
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

# zdb_unity_build(<target>...)
# Compiles a target's files a few at a time, each batch as one translation unit: the files of a
# folder share most of their headers, and parsing them once per batch instead of once per file
# halves what the test programs cost to build. Batches of a few files still keep two cores busy.
# A file whose file-local names, macros or `using namespace` clash with a neighbour's is kept out
# with the source property SKIP_UNITY_BUILD_INCLUSION where its folder lists its files. In a
# static library a batch is one archive member, linked whole: a test that defines a name a
# neighbour of the file it uses also defines keeps that file out of its batch.
# -DZDB_UNITY=OFF builds file by file, to tell a clash from a fault.
option(ZDB_UNITY "Compile the libraries' and test programs' files in batches" ON)
set(ZDB_UNITY_BATCH 8 CACHE STRING "Files per batch of a batched target")
function(zdb_unity_build)
  if(NOT ZDB_UNITY)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZDB_UNITY_BATCH})
    # A fixture in a file's anonymous namespace is as private in a batch as in its own file.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endforeach()
endfunction()

# zdb_add_tests(<name> SOURCES ... [LIBS ...] [LABELS ...] [SHARDS <filter>...])
# One GoogleTest executable per library, registered as one CTest test that
# writes its case results as XML (build.sh counts cases from those files).
# SHARDS splits a slow program into CTest tests <name>-1 ... <name>-N that run
# side by side: each filter (gtest patterns joined by ':') takes the cases no
# earlier one took, the last test takes every case left, so each case runs
# exactly once. A test's XML file is named after the test.
function(zdb_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;SHARDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  zdb_unity_build(${name})
  set(tests)
  set(filters)
  if(ARG_SHARDS)
    set(taken)
    set(index 0)
    foreach(shard IN LISTS ARG_SHARDS)
      math(EXPR index "${index} + 1")
      list(APPEND tests ${name}-${index})
      if(taken)
        list(APPEND filters "${shard}-${taken}")
        string(APPEND taken ":${shard}")
      else()
        list(APPEND filters "${shard}")
        set(taken "${shard}")
      endif()
    endforeach()
    math(EXPR index "${index} + 1")
    list(APPEND tests ${name}-${index})
    list(APPEND filters "*-${taken}")
  else()
    list(APPEND tests ${name})
    list(APPEND filters "*")
  endif()
  foreach(test filter IN ZIP_LISTS tests filters)
    # While it runs, the runner keeps this file: left behind, the program ended before its end.
    set(marker "${CMAKE_CURRENT_BINARY_DIR}/${test}.running")
    if(WIN32)
      set(result "Z:${ZDB_TEST_RESULTS}/${test}.xml")
      set(program_marker "Z:${marker}")
    else()
      set(result "${ZDB_TEST_RESULTS}/${test}.xml")
      set(program_marker "${marker}")
    endif()
    add_test(NAME ${test}
             COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-gtest.sh ${marker} ${program_marker} ${CMAKE_CROSSCOMPILING_EMULATOR}
                     $<TARGET_FILE:${name}> --gtest_filter=${filter} --gtest_output=xml:${result}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES TIMEOUT 900)
    if(ARG_LABELS)
      set_tests_properties(${test} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    # Window tests share one display: focus, foreground and modal loops of two
    # programs at once get in each other's way.
    if("gui" IN_LIST ARG_LABELS)
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK display)
      # Their turns make the longest chain of the run: it starts first, the rest fills the other slots.
      set_tests_properties(${test} PROPERTIES COST 10000)
    endif()
  endforeach()
endfunction()

# The runner's guard itself: a program that ends with code 0 before its runner finished fails.
add_test(NAME test_runner_fails_an_early_end
         COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-gtest.sh ${CMAKE_BINARY_DIR}/early-end.running
                 ${CMAKE_BINARY_DIR}/early-end.running true)
set_tests_properties(test_runner_fails_an_early_end PROPERTIES WILL_FAIL TRUE)

# The source checks' own cases, on small made-up trees.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME check_sources_cases COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check-sources-test.py)
  add_test(NAME check_layers_cases COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check-layers-test.py)
endif()

# zdb_add_resources(<target> <script.rc>... [DEPENDS <file>...])
# Compiles resource scripts and links them into <target> when it is a program,
# or into every program that links <target> (directly or through other
# libraries) when it is a library: a resource object inside a static archive is
# never pulled in by the linker, since no code refers to it. Files the scripts
# include (icons, bitmaps) go in DEPENDS so that changing them rebuilds the
# scripts; they are found beside the script. Native builds have no resources.
function(zdb_add_resources target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  set(scripts)
  set(folders)
  foreach(script IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_filename_component(script ${script} ABSOLUTE)
    get_filename_component(folder ${script} DIRECTORY)
    list(APPEND scripts ${script})
    list(APPEND folders ${folder})
  endforeach()
  set(depends)
  foreach(file IN LISTS ARG_DEPENDS)
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND depends ${file})
  endforeach()
  set(objects ${target}_resources)
  add_library(${objects} OBJECT ${scripts})
  target_include_directories(${objects} PRIVATE ${folders} ${CMAKE_CURRENT_SOURCE_DIR})
  set_source_files_properties(${scripts} PROPERTIES OBJECT_DEPENDS "${depends}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY")
    target_link_libraries(${target} PRIVATE $<TARGET_OBJECTS:${objects}>)
  else()
    # Kept off the archive itself, handed on to whatever links it.
    target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:${objects}>)
  endif()
endfunction()

# Precompiled headers, given to every target once all folders are read so that no folder's own file
# has to ask. GoogleTest is precompiled for whatever links it and, in the Windows tree, the Windows
# header and the window classes' headers for the window code: parsing them again in every file was a
# third to a half of a test file's compile time. Each set of headers is precompiled once per tree, by
# a small target of its own that the others reuse: one per target cost more than it saved.
function(zdb_list_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zdb_list_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(zdb_precompile_headers)
  zdb_list_targets(${CMAKE_SOURCE_DIR} targets)
  set(empty ${CMAKE_BINARY_DIR}/zdb_pch.cpp)
  file(CONFIGURE OUTPUT ${empty} CONTENT "// The translation unit of the precompiled-header targets.\n")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${folder})
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR folder MATCHES "^\\.\\.")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
      continue()
    endif()
    get_target_property(libs ${target} LINK_LIBRARIES)
    set(headers)
    set(name)
    if(WIN32 AND folder MATCHES "^(ui|platform/gui|console)(/|$)")
      list(APPEND headers <windows.h>)
      set(name windows)
      # The window classes' headers nearly every file of these targets includes: the toolbar
      # manager's took 4 s a file, the forms' and controls' 1 to 2 s over the Windows header.
      # The Win32-free pieces (named *_portable) stay without them.
      if(target MATCHES "_portable$")
      elseif(folder MATCHES "^ui/bars(/core|/controls|/toolbars|/custform)?$")
        list(APPEND headers \"ui/bars/core/gxBarManager.h\")
        set(name bars)
      elseif(folder MATCHES "^platform/gui/(base|graphics)$")
        # The rooms below the controls: the Windows header alone.
      elseif(folder MATCHES "^platform/gui(/|$)")
        list(APPEND headers \"Controls.h\")
        set(name controls)
      elseif(NOT folder MATCHES "^ui/bars/")
        list(APPEND headers \"Forms.h\")
        set(name forms)
      endif()
    endif()
    # Few test files use the mocks: GoogleTest alone is the cheaper header to load.
    if(libs MATCHES "GTest::")
      list(APPEND headers <gtest/gtest.h>)
      list(APPEND name tests)
    endif()
    if(NOT headers)
      continue()
    endif()
    list(JOIN name _ name)
    set(donor zdb_pch_${name})
    if(NOT TARGET ${donor})
      add_library(${donor} OBJECT ${empty})
      # The first user's include folders find the headers; linking the project's libraries would
      # make them wait for, or depend in a circle on, the targets that reuse this one.
      target_include_directories(${donor} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
      if(libs MATCHES "GTest::")
        target_link_libraries(${donor} PRIVATE GTest::gtest)
      endif()
      list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
      list(TRANSFORM headers APPEND ">")
      target_precompile_headers(${donor} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zdb_precompile_headers)
