# Precompiled headers: the Qt and GoogleTest headers dominate the build time.
option(QIR_PCH "Use precompiled headers" ON)
set(QIR_PCH_CORE <QString> <QByteArray> <QList> <QIODevice> <QBuffer> <QFile>
                 <memory> <vector> <functional> <string> <cmath>)
set(QIR_PCH_WIDGETS <QWidget> <QLineEdit> <QTableWidget> <QDialog> <QApplication>)

function(qir_pch name)
  if(NOT QIR_PCH)
    return()
  endif()
  get_target_property(_type ${name} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_precompile_headers(${name} PRIVATE ${ARGN})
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
    if("Qt6::Widgets" IN_LIST ARGN)
      qir_pch(${name} ${QIR_PCH_CORE} ${QIR_PCH_WIDGETS})
    else()
      qir_pch(${name} ${QIR_PCH_CORE})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# qir_tests(<name> <deps...>): one GoogleTest executable of every .cpp in the
# current source folder, run by CTest offscreen.
function(qir_tests name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  if("Qt6::Widgets" IN_LIST ARGN)
    qir_pch(${name} <gtest/gtest.h> ${QIR_PCH_CORE} ${QIR_PCH_WIDGETS})
  else()
    qir_pch(${name} <gtest/gtest.h> ${QIR_PCH_CORE})
  endif()
  target_compile_definitions(${name} PRIVATE
    QIR_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QIR_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Under the sanitizers the program's code carries both address and
  # undefined-behaviour checks; the test programs themselves carry the address
  # checks only. Undefined-behaviour instrumentation of the assertion macros
  # doubles the compile time of a test file and checks no program code.
  if(QIR_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen"
           "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
           "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp"
           "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  # The test properties of gtest_discover_tests keep only the first element of
  # a list value, so the environment is given by running each test (and the
  # discovery) through env.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${_env}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)
endfunction()

# qir_benchmarks(<deps...>): one Google Benchmark executable per bench_*.cpp.
function(qir_benchmarks)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp)
  foreach(_f ${_src})
    get_filename_component(_n ${_f} NAME_WE)
    add_executable(${_n} ${_f})
    target_link_libraries(${_n} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
  endforeach()
endfunction()
