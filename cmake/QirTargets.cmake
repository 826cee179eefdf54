# Build cost. The Qt and GoogleTest headers dominate the time of each file, so
# each build tree has four precompiled headers, each shared by every target of
# its group (REUSE_FROM): program code without widgets, program code with
# widgets, test code without widgets and test code with widgets. A group's
# targets are compiled with the same flags as its precompiled header; GCC
# checks this (-Winvalid-pch) and warns when a header cannot be used.
option(QIR_PCH "Use precompiled headers" ON)
# Unity builds: the sources of a target are compiled in batches, so that the
# headers, templates and inline functions they share are compiled once per
# batch instead of once per file. A name a file keeps to itself (anonymous
# namespace, static) must therefore be unique within its folder; a file that
# shares such a name with another is listed in its folder's CMakeLists.txt by
# qir_compile_alone and compiled on its own.
option(QIR_UNITY "Compile the sources of a target in batches (unity build)" ON)
# The moc step of a target needs only its own headers, not its dependencies built.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)
set(QIR_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

set(QIR_PCH_CORE <QString> <QByteArray> <QList> <QIODevice> <QBuffer> <QFile>
                 <memory> <vector> <functional> <string> <cmath>)
set(QIR_PCH_WIDGETS <QWidget> <QLineEdit> <QTableWidget> <QDialog> <QApplication>)

# Test programs are compiled with less optimisation than the program: they
# test the program's code, which keeps the flags of the build type. Under the
# sanitizers the program's code carries both address and undefined-behaviour
# checks; the test programs themselves carry the address checks only.
# Undefined-behaviour instrumentation of the assertion macros doubles the
# compile time of a test file and checks no program code.
function(_qir_test_flags name)
  target_compile_definitions(${name} PRIVATE
    QIR_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QIR_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-O1>)
  if(QIR_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# _qir_pch_holder(<holder> <test?> <libs...>): a target that builds only the
# precompiled header of one group.
function(_qir_pch_holder holder is_test)
  if(TARGET ${holder})
    return()
  endif()
  set(_src ${CMAKE_BINARY_DIR}/qir_pch_holder.cpp)
  if(NOT EXISTS ${_src})
    file(WRITE ${_src} "// Compiles a shared precompiled header; holds no code.\n")
  endif()
  add_library(${holder} OBJECT ${_src})
  set_target_properties(${holder} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF)
  target_include_directories(${holder} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${holder} PRIVATE ${ARGN})
  set(_headers ${QIR_PCH_CORE})
  if("Qt6::Widgets" IN_LIST ARGN)
    list(APPEND _headers ${QIR_PCH_WIDGETS})
  endif()
  if(is_test)
    _qir_test_flags(${holder})
    list(PREPEND _headers <gtest/gtest.h>)
  endif()
  target_precompile_headers(${holder} PRIVATE ${_headers})
endfunction()

# _qir_pch(<name> <test?> <deps...>): <name> reuses the precompiled header of
# its group: with widgets when it links Qt6::Widgets itself.
function(_qir_pch name is_test)
  if(NOT QIR_PCH)
    return()
  endif()
  if(is_test)
    set(_holder qir_pch_tests)
    set(_libs Qt6::Core Qt6::Gui GTest::gtest)
  else()
    set(_holder qir_pch)
    set(_libs Qt6::Core Qt6::Gui)
  endif()
  if("Qt6::Widgets" IN_LIST ARGN)
    string(APPEND _holder _widgets)
    list(APPEND _libs Qt6::Widgets)
  endif()
  _qir_pch_holder(${_holder} ${is_test} ${_libs})
  target_precompile_headers(${name} REUSE_FROM ${_holder})
endfunction()

# qir_compile_alone(<files...>): files of the current folder compiled on their
# own, outside the unity batches, because they keep a name of their own that
# another file of the folder also uses.
function(qir_compile_alone)
  foreach(_f ${ARGN})
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${_f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

function(_qir_unity name)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${QIR_UNITY} UNITY_BUILD_BATCH_SIZE ${QIR_UNITY_BATCH})
  if(QIR_UNITY)
    # In a batch every file but the first counts as a header to GCC, which
    # then warns of each test fixture kept in an anonymous namespace.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# qir_library(<name> <deps...>): a static library of every .cpp/.h in the
# current source folder (not its subfolders).
function(qir_library name)
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  if(_src)
    file(GLOB _all CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${_all})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
    _qir_pch(${name} FALSE ${ARGN})
    _qir_unity(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# _qir_link_closure(<target> <out>): every library that <target> links, at
# any depth (what <target> links itself, then what each target it links
# passes on to its users); a name that is not (yet) a target is listed but not
# followed.
function(_qir_link_closure target out)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(NOT TARGET ${_t})
      continue()
    endif()
    if(_t STREQUAL target)
      get_target_property(_libs ${_t} LINK_LIBRARIES)
    else()
      get_target_property(_libs ${_t} INTERFACE_LINK_LIBRARIES)
    endif()
    if(NOT _libs)
      continue()
    endif()
    foreach(_l IN LISTS _libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _l "${_l}")
      if(NOT _l IN_LIST _seen)
        list(APPEND _seen ${_l})
        list(APPEND _todo ${_l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# _qir_forbid(<target> <regex> <libraries...>): fails the configuration when
# one of <libraries> matches <regex>.
function(_qir_forbid target regex)
  set(_found "")
  foreach(_l IN LISTS ARGN)
    if(_l MATCHES "${regex}")
      list(APPEND _found ${_l})
    endif()
  endforeach()
  if(_found)
    message(FATAL_ERROR "${target} must not link ${_found} (it links: ${ARGN})")
  endif()
endfunction()

# qir_forbid_links(<target> <regex>): the configuration fails when <target>
# links, at any depth, a library whose name matches <regex>. The check runs
# when the whole project has been configured, so that it follows the targets
# of folders configured after this one too.
function(qir_forbid_links target regex)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _qir_forbid_links_now [[${target}]] [[${regex}]])")
endfunction()

function(_qir_forbid_links_now target regex)
  _qir_link_closure(${target} _closure)
  _qir_forbid(${target} "${regex}" ${_closure})
endfunction()

# What the calculation never links, at any depth: widgets, the printer and
# the program's forms.
set(QIR_NO_WIDGETS "^Qt6::(Widgets|PrintSupport)$|_forms$|^foundation_controls$")

set(QIR_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QirTestGroups.cmake)

# qir_tests(<name> <deps...>): one GoogleTest executable of every .cpp in the
# current source folder, run by CTest offscreen.
function(qir_tests name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  _qir_test_flags(${name})
  _qir_pch(${name} TRUE ${ARGN})
  _qir_unity(${name})
  set(_env "QT_QPA_PLATFORM=offscreen"
           "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
           "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp"
           "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  # Each test (and the listing of the tests) runs through env, which gives it
  # the environment above. The tests are listed when ctest starts, after the
  # program was built: QirTestGroups.cmake groups them into ctest tests.
  # A ctest test's time limit only guards against a hang: the slowest seen
  # under the sanitizers on a machine loaded to over twice its cores took
  # 125 s (the number texts under every language), and the limit is twelve
  # times that.
  set(_emulator env ${_env})
  set(_base ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(GENERATE OUTPUT ${_base}_include.cmake CONTENT
"set(QIR_EXECUTABLE [==[$<TARGET_FILE:${name}>]==])
set(QIR_CTEST_FILE [==[${_base}_tests.cmake]==])
if(NOT EXISTS \"\${QIR_EXECUTABLE}\")
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
  return()
endif()
if(NOT EXISTS \"\${QIR_CTEST_FILE}\" OR
   NOT \"\${QIR_CTEST_FILE}\" IS_NEWER_THAN \"\${QIR_EXECUTABLE}\" OR
   NOT \"\${QIR_CTEST_FILE}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR
   NOT \"\${QIR_CTEST_FILE}\" IS_NEWER_THAN [==[${QIR_TEST_GROUPS_SCRIPT}]==])
  set(QIR_EMULATOR [==[${_emulator}]==])
  set(QIR_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
  set(QIR_ALONE [==[${QIR_TESTS_ALONE}]==])
  set(QIR_GROUP_SIZE 6)
  set(QIR_TIMEOUT 1500)
  include([==[${QIR_TEST_GROUPS_SCRIPT}]==])
  qir_write_test_groups()
endif()
include(\"\${QIR_CTEST_FILE}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_base}_include.cmake)
endfunction()

# qir_benchmarks(<deps...>): one Google Benchmark executable per bench_*.cpp.
function(qir_benchmarks)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp)
  foreach(_f ${_src})
    get_filename_component(_n ${_f} NAME_WE)
    add_executable(${_n} ${_f})
    # No benchmark declares a Qt object of its own: nothing for moc to do.
    set_target_properties(${_n} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(${_n} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
  endforeach()
endfunction()

# lld links the test programs several times faster than the default linker,
# most of all the debug builds under the sanitizers.
option(QIR_LLD "Link with lld when the compiler can" ON)
if(QIR_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QIR_HAVE_LLD)
  if(QIR_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
