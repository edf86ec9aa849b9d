# kb_library(<target> [SHARED] SOURCES ... LIBS ...)
# A static library whose include root is the repository top, so code includes
# "platform/oleaut/Variant.h", "app/core/modFile.h" and so on.
function(kb_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;LIBS" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# kb_test(<name> [GUI] SOURCES ... LIBS ...)
# One GoogleTest executable per folder, run by ctest. Every test process gets its
# own empty KESTRABEL_HOME (see platform/testing) and the offscreen Qt platform.
function(kb_test name)
  if(NOT KESTRABEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_GUI)
    target_link_libraries(${name} PRIVATE kb_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE kb_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KB_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
    KB_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KB_TEST_OUTPUT="${PROJECT_BINARY_DIR}/test-artefacts")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=en_US.UTF-8;TZ=America/New_York"
    TIMEOUT 600)
endfunction()

# kb_bench(<name> SOURCES ... LIBS ...)
function(kb_bench name)
  if(NOT KESTRABEL_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
