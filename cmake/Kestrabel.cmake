# kb_library(<target> [SHARED] SOURCES ... LIBS ...)
# A static library whose include root is the repository top, so code includes
# "platform/oleaut/Variant.h", "app/core/modFile.h" and so on.
function(kb_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;LIBS" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# kb_path_definitions(<target> NAME="value" ...)
# Definitions that hold absolute paths of this checkout go only to the sources
# of the target that use them (directly or through a test header that does):
# every other source then compiles to the same command in any clone, so
# another checkout, or CI's fresh clone, hits the compiler cache.
function(kb_path_definitions target)
  if(NOT TARGET ${target})
    return()
  endif()
  # Applied when the folder is read whole, so sources added later count too.
  get_target_property(deferred ${target} KB_PATH_DEFINITIONS)
  set_property(TARGET ${target} APPEND PROPERTY KB_PATH_DEFINITIONS ${ARGN})
  if(NOT deferred)
    # A deferred call reads its arguments when it runs: bind the name now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _kb_apply_path_definitions [[${target}]])")
  endif()
endfunction()

function(_kb_apply_path_definitions target)
  get_target_property(definitions ${target} KB_PATH_DEFINITIONS)
  set(names)
  foreach(def IN LISTS definitions)
    string(REGEX REPLACE "=.*" "" def_name "${def}")
    list(APPEND names ${def_name})
  endforeach()
  list(JOIN names "|" names_regex)
  # Test headers that use a name pass it on to whoever includes them.
  get_property(headers GLOBAL PROPERTY KB_TEST_HEADERS)
  get_property(headers_known GLOBAL PROPERTY KB_TEST_HEADERS_KNOWN)
  if(NOT headers_known)
    set(headers)
    foreach(top IN ITEMS platform app toolkit appkit storage dataobjects bench)
      file(GLOB_RECURSE found ${PROJECT_SOURCE_DIR}/${top}/*.h)
      list(FILTER found INCLUDE REGEX "/(tests|testing)/")
      list(APPEND headers ${found})
    endforeach()
    set_property(GLOBAL PROPERTY KB_TEST_HEADERS "${headers}")
    set_property(GLOBAL PROPERTY KB_TEST_HEADERS_KNOWN TRUE)
  endif()
  set(users)
  foreach(header IN LISTS headers)
    file(STRINGS ${header} hits REGEX "(${names_regex})")
    if(hits)
      get_filename_component(header_name ${header} NAME)
      string(REPLACE "." "\\." header_name "${header_name}")
      list(APPEND users ${header_name})
    endif()
  endforeach()
  set(regex "(${names_regex})")
  if(users)
    list(JOIN users "|" users_regex)
    set(regex "(${names_regex})|[/\"<](${users_regex})[\">]")
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(src IN LISTS sources)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${source_dir})
    if(NOT path MATCHES "\\.(cpp|cc|cxx)$" OR NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} hits REGEX "${regex}")
    if(hits)
      set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS ${definitions})
    endif()
  endforeach()
endfunction()

include(GoogleTest)

# kb_test(<name> [GUI] SOURCES ... LIBS ...)
# One GoogleTest executable per folder; ctest runs each of its tests as a
# process of its own (named <name>.<Suite>.<Test>), so a hang costs one test's
# time-out and every test starts with its own empty KESTRABEL_HOME (see
# platform/testing) and the offscreen Qt platform.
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
  kb_path_definitions(${name}
    KB_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
    KB_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KB_TEST_OUTPUT="${PROJECT_BINARY_DIR}/test-artefacts")
  # The list is read when ctest runs, not after linking, so a build never
  # waits on (or fails in) a test binary.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
  # Discovery passes no list-valued property through whole, so the environment
  # is set on the discovered tests by a file ctest reads after the list.
  set(env_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${env_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;LC_ALL=en_US.UTF-8;TZ=America/New_York\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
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

# kb_form_folder(<name> LIBS ...)
# A folder of forms above the document layer (views, tools, wizards): every
# module of the folder joins the Qt library app_<name>; every test file the GUI
# test program app_<name>_tests, which also gets the view-level test services.
function(kb_form_folder name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  kb_library(app_${name} SOURCES ${sources} LIBS ${A_LIBS})
  set_target_properties(app_${name} PROPERTIES AUTOMOC ON)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    kb_test(app_${name}_tests GUI
      SOURCES ${tests} ${PROJECT_SOURCE_DIR}/app/charttools/testing/ViewTestServices.cpp
              ${PROJECT_SOURCE_DIR}/app/model/testing/InstallModelServices.cpp
      LIBS app_${name})
    if(TARGET app_${name}_tests)
      set_target_properties(app_${name}_tests PROPERTIES AUTOMOC ON)
    endif()
  endif()
endfunction()

# kb_fuzz(<name> SOURCES ... LIBS ...)
# A libFuzzer target (clang, -DKESTRABEL_FUZZ=ON): the given sources, the
# reader's own code among them, are compiled with the fuzzer and the address
# and undefined-behaviour sanitizers; the layers under them are linked as
# built. scripts/fuzz builds and runs every such target.
function(kb_fuzz name)
  if(NOT KESTRABEL_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# kb_fuzz_objects(<object library>)
# In the fuzz build (clang, -DKESTRABEL_FUZZ=ON) a library of sources that fuzz
# targets link instead of compiling them themselves gets the fuzzer's coverage
# and the same sanitizers as kb_fuzz's sources; libraries built from it (and
# the fuzz targets) resolve the sanitizer runtime when linked into a program
# with it. Elsewhere it is left as it is.
function(kb_fuzz_objects name)
  if(NOT KESTRABEL_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  target_compile_options(${name} PRIVATE -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
endfunction()

# kb_pg_fixture(<test program> <prefix>)
# Runs every test of the program against a throwaway PostgreSQL cluster
# (scripts/pg-test-server) started once before them and stopped after them;
# its socket folder reaches the tests as KB_PG_SOCKET_DIR.
function(kb_pg_fixture name prefix)
  if(NOT TARGET ${name})
    return()
  endif()
  # One folder a fixture: two programs of one directory each start their own.
  set(pg_dir "${CMAKE_CURRENT_BINARY_DIR}/pg-${prefix}")
  add_test(NAME ${prefix}_pg_start COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-test-server start ${pg_dir})
  add_test(NAME ${prefix}_pg_stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-test-server stop ${pg_dir})
  set_tests_properties(${prefix}_pg_start PROPERTIES FIXTURES_SETUP ${prefix}_pg RESOURCE_LOCK ${prefix}_pg_server)
  set_tests_properties(${prefix}_pg_stop PROPERTIES FIXTURES_CLEANUP ${prefix}_pg RESOURCE_LOCK ${prefix}_pg_server)
  set(env_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_pg.cmake")
  file(WRITE "${env_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    FIXTURES_REQUIRED ${prefix}_pg\n"
    "    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;LC_ALL=en_US.UTF-8;TZ=America/New_York;KB_PG_SOCKET_DIR=${pg_dir}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
endfunction()
