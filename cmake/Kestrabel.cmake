# Sources compile in batches (one unity source per batch of
# KESTRABEL_UNITY_BATCH files): most of a file's compile time goes to the
# headers (Qt, GoogleTest) every file of a folder shares, so a batch pays them
# once. Names a file keeps to itself (anonymous namespace, static) must then
# differ within a target, so a target joins once it builds clean that way: it
# is listed in KB_UNITY_TARGETS, and every kb_* function applies the switch. A
# file that cannot join sets SKIP_UNITY_BUILD_INCLUSION.
option(KESTRABEL_UNITY "Compile the targets that build clean that way in batches (unity build)" ON)
set(KESTRABEL_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
# A test program's batch is built at -Og, where parsing GoogleTest, Qt and the
# fixtures' headers is most of its time: a batch of 16 costs about a quarter
# less than two of 8. Its files then see each other's helpers, so helpers of a
# test folder that are the same live in its test header, the others differ by name.
set(KESTRABEL_TEST_UNITY_BATCH 16 CACHE STRING "Sources per unity batch of a test program")
set(KB_UNITY_TARGETS
  platform_ado platform_ado_tests platform_grid platform_grid_tests platform_oleaut platform_oleaut_tests
  platform_prompts platform_registry_tests platform_testing_tests platform_tz
  marlix3_core marlix3 marlix3_window toolkit_runtime_tests dovren3 sulkan3 sulkan3_window storage_tests
  tessor tessor_entities_tests tessor_intervals_tests tessor_calc_tests
  app_chart app_charttools app_charttools_tests app_io platform_chart
  platform_registry platform_tz_tests platform_ui platform_ui_tests toolkit_expr_tests
  app_core app_document app_download_odbc app_download_odbc_tests app_download_replies app_io_readers app_model
  app_tariff_tests appkit_controls_tests appkit_tests toolkit_wl_tests
  tessor_core_tests tessor_engine_tests tessor_framework_tests tessor_groups_tests tessor_records_tests
  tessor_store_engine_tests
  analysis_bench daily_bench download_bench io_bench model_bench odbc_download_bench tariff_bench
  tessor_framework_bench wizard_bench)

# Targets that joined the batches last. In some of their batches gcc warns
# that a header's type uses a type of an anonymous namespace (a test fixture
# named in a header's template, -Wsubobject-linkage): one batch is one file to
# gcc, so the warning does not apply to it.
set(KB_UNITY_FIXTURE_TARGETS
  app_download app_download_tests app_shell app_shell_tests app_views app_views_tests app_tools app_tools_tests
  app_curtailment app_curtailment_tests app_ratecalc app_ratecalc_tests app_tariff app_core_tests app_chart_tests
  app_io_tests app_model_tests
  appkit_print_tests platform_chart_tests toolkit_devices_tests tessor_tz_tests app_download_odbc_wizard_tests)
list(APPEND KB_UNITY_TARGETS ${KB_UNITY_FIXTURE_TARGETS})

# kb_unity_skip(<target> <source> ...)
# Sources of the target (relative to the calling folder) that compile alone:
# a name they keep to themselves is kept by another source of the target too.
function(kb_unity_skip target)
  if(TARGET ${target})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

function(_kb_unity name)
  if(KESTRABEL_UNITY AND name IN_LIST KB_UNITY_TARGETS)
    set(batch ${KESTRABEL_UNITY_BATCH})
    if(ARGV1 STREQUAL "TEST")
      set(batch ${KESTRABEL_TEST_UNITY_BATCH})
    endif()
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    if(name IN_LIST KB_UNITY_FIXTURE_TARGETS)
      target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
  endif()
endfunction()

# Link and load. ctest starts every test case as a process of its own, some
# 4,000 a run, and a trivial one spends most of its time in the loader mapping
# libraries and relocating them. So a program and a library record only the
# libraries they use (--as-needed; Debian's gcc passes it too, this keeps it so
# under any compiler).
function(_kb_link name)
  target_link_options(${name} PRIVATE LINKER:--as-needed)
endfunction()
# A library a program links for what its load does (it installs a service),
# not for a symbol, which --as-needed would drop: $<LINK_LIBRARY:KB_LOADED,lib>.
set(CMAKE_LINK_LIBRARY_USING_KB_LOADED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_KB_LOADED_SUPPORTED TRUE)

# kb_library(<target> [SHARED] SOURCES ... LIBS ...)
# A static library whose include root is the repository top, so code includes
# "platform/oleaut/Variant.h", "app/core/modFile.h" and so on.
function(kb_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;LIBS" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
    _kb_link(${name})
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  _kb_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# kb_path_definitions(<target> NAME="value" ...)
# Paths of this checkout a test program finds by name (NAME, declared in
# platform/testing/TestPaths.h). Their values go into one small generated
# source of the target, so every other source compiles to the same text in
# any clone: it joins its unity batch, and another checkout, or CI's fresh
# clone, hits the compiler cache.
function(kb_path_definitions target)
  if(NOT TARGET ${target})
    return()
  endif()
  # Written when the folder is read whole, so later calls count too.
  get_target_property(deferred ${target} KB_PATH_DEFINITIONS)
  set_property(TARGET ${target} APPEND PROPERTY KB_PATH_DEFINITIONS ${ARGN})
  if(NOT deferred)
    # A deferred call reads its arguments when it runs: bind the name now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _kb_apply_path_definitions [[${target}]])")
  endif()
endfunction()

function(_kb_apply_path_definitions target)
  get_target_property(definitions ${target} KB_PATH_DEFINITIONS)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(content "// Generated: the paths this program's tests find by name.\nnamespace kb_test_paths {\n")
  foreach(def IN LISTS definitions)
    if(NOT def MATCHES "^([A-Z0-9_]+)=(\".*\")$")
      message(FATAL_ERROR "kb_path_definitions(${target}): '${def}' is not NAME=\"value\"")
    endif()
    string(APPEND content "extern const char* const ${CMAKE_MATCH_1};\nconst char* const ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2};\n")
  endforeach()
  string(APPEND content "}\n")
  set(file ${binary_dir}/${target}_paths.cpp)
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
  target_sources(${target} PRIVATE ${file})
  # Only this source holds the checkout's paths: it stays out of the batches.
  set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON GENERATED ON)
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
  # A test program's own sources are checks, not what is measured: built
  # at -Og they compile in about 60 % of the time of -O3 (-O1: 75 %), and
  # gcc's flow warnings (maybe-uninitialized and the like) still run. The
  # libraries they test keep the build's own optimisation.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-Og>)
  _kb_unity(${name} TEST)
  _kb_link(${name})
  if(A_GUI)
    target_link_libraries(${name} PRIVATE kb_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE kb_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  kb_path_definitions(${name}
    KB_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
    KB_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KB_TEST_OUTPUT="${PROJECT_BINARY_DIR}/test-artefacts"
    KB_TEST_FONTCONFIG="${KB_TEST_FONTCONFIG}")
  # The list is read when ctest runs, not after linking, so a build never
  # waits on (or fails in) a test binary.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # The longest case takes 20 s on a quiet machine and over 120 s on one
    # running three times as many jobs as it has cores: the limit is there to
    # end a hang, not to judge speed.
    PROPERTIES TIMEOUT 900)
  # The program once more whole, as one process, in the same run: a test that
  # passes only on the clean slate ctest gives each case shows there.
  add_test(NAME whole.${name} COMMAND ${name})
  set_property(TARGET ${name} PROPERTY KB_TEST_ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=en_US.UTF-8 TZ=America/New_York)
  # Fixtures (kb_pg_fixture, kb_print_fixture) may join until the folder is read whole.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _kb_test_properties [[${name}]])")
endfunction()

# Seconds a program takes run whole (a full run on eight cores), for the
# programs that take long: without times of an earlier run (a fresh clone)
# ctest starts the costliest first, so none is left running alone at the end.
set(KB_WHOLE_COSTS
  tessor_entities_tests=490 tessor_intervals_tests=160 storage_tests=55 app_download_tests=36
  tessor_engine_tests=34 tessor_calc_tests=31 tessor_records_tests=29 app_download_odbc_wizard_tests=25
  tessor_tz_tests=22 appkit_print_tests=21 tessor_framework_tests=18 app_shell_tests=16
  platform_inet_tests=14 app_model_tests=14 tessor_groups_tests=11)

function(_kb_test_properties name)
  get_target_property(env ${name} KB_TEST_ENVIRONMENT)
  get_target_property(fixtures ${name} KB_TEST_FIXTURES)
  get_target_property(locks ${name} KB_TEST_LOCKS)
  set(props "ENVIRONMENT \"${env}\"")
  if(fixtures)
    string(APPEND props " FIXTURES_REQUIRED \"${fixtures}\"")
    set_tests_properties(whole.${name} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
  endif()
  if(locks)
    string(APPEND props " RESOURCE_LOCK \"${locks}\"")
    set_tests_properties(whole.${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
  # Discovery passes no list-valued property through whole, so these are set
  # on the discovered tests by a file ctest reads after the list.
  set(env_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${env_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ${props})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
  set(cost 10)
  foreach(entry IN LISTS KB_WHOLE_COSTS)
    if(entry MATCHES "^${name}=([0-9]+)$")
      set(cost ${CMAKE_MATCH_1})
    endif()
  endforeach()
  # A whole run shares the cores and the PostgreSQL server with every other
  # test of the run, so the entity program alone can take a quarter of an hour.
  set_tests_properties(whole.${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 2700 COST ${cost})
endfunction()

# The servers a run shares, each started once when a test that needs it runs
# first and stopped after the last: called once the folders are read.
function(kb_shared_fixtures)
  if(NOT KESTRABEL_BUILD_TESTS)
    return()
  endif()
  get_property(needed GLOBAL PROPERTY KB_SHARED_FIXTURES)
  if(kb_pg IN_LIST needed)
    add_test(NAME kb_pg_start COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-test-server start ${KB_PG_DIR})
    add_test(NAME kb_pg_stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-test-server stop ${KB_PG_DIR})
    set_tests_properties(kb_pg_start PROPERTIES FIXTURES_SETUP kb_pg)
    set_tests_properties(kb_pg_stop PROPERTIES FIXTURES_CLEANUP kb_pg)
  endif()
  if(kb_cups IN_LIST needed)
    add_test(NAME kb_cups_start COMMAND ${PROJECT_SOURCE_DIR}/scripts/cups-test-server start-pair ${KB_CUPS_DIR})
    add_test(NAME kb_cups_stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/cups-test-server stop-pair ${KB_CUPS_DIR})
    set_tests_properties(kb_cups_start PROPERTIES FIXTURES_SETUP kb_cups)
    set_tests_properties(kb_cups_stop PROPERTIES FIXTURES_CLEANUP kb_cups)
  endif()
endfunction()
set(KB_PG_DIR "${PROJECT_BINARY_DIR}/pg-test-server")

# The fontconfig of the build tree's own every test renders with (the shipped
# DejaVu faces, fixed hinting): the test mains point FONTCONFIG_FILE at it and
# clear the rest of what a desktop sets (platform/testing/TestHome.cpp), so a
# program run by hand sees what ctest's do.
if(KESTRABEL_BUILD_TESTS)
  find_path(KB_TEST_FONT_DIR DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH REQUIRED)
  set(KB_TEST_FONT_CACHE "${PROJECT_BINARY_DIR}/test-fonts/cache")
  set(KB_TEST_FONTCONFIG "${PROJECT_BINARY_DIR}/test-fonts/fonts.conf")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/TestFonts.conf.in ${KB_TEST_FONTCONFIG} @ONLY)
endif()
set(KB_CUPS_DIR "${PROJECT_BINARY_DIR}/cups-test-server")

# kb_bench(<name> SOURCES ... LIBS ...)
function(kb_bench name)
  if(NOT KESTRABEL_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _kb_unity(${name})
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
  set(flags -gline-tables-only -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  # The harness (*Fuzz.cpp) is the target's own; the reader's sources, which
  # several targets often share, are compiled once for all of them.
  set(own)
  set(shared)
  foreach(src IN LISTS A_SOURCES)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path MATCHES "Fuzz\\.cpp$")
      list(APPEND own ${path})
    else()
      list(APPEND shared ${path})
    endif()
  endforeach()
  add_executable(${name} ${own})
  if(shared)
    list(SORT shared)
    string(SHA1 key "${shared};${A_LIBS}")
    string(SUBSTRING ${key} 0 12 key)
    set(objects kb_fuzz_sources_${key})
    if(NOT TARGET ${objects})
      add_library(${objects} OBJECT ${shared})
      # In batches like the libraries: the fuzz build is clang's alone, so
      # the compiler cache of the main build does not serve it.
      if(KESTRABEL_UNITY)
        set_target_properties(${objects} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KESTRABEL_UNITY_BATCH})
      endif()
      target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR})
      target_compile_options(${objects} PRIVATE ${flags})
      target_link_libraries(${objects} PRIVATE ${A_LIBS})
    endif()
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${objects}>)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${flags})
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
  target_compile_options(${name} PRIVATE -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
endfunction()

# kb_pg_fixture(<test program>)
# Runs every test of the program, and its whole run, against the run's one
# throwaway PostgreSQL cluster (scripts/pg-test-server, the fixture kb_pg);
# its socket folder reaches the tests as KB_PG_SOCKET_DIR. Each test makes
# databases of its own on it (platform/testing/TestDatabases.h).
function(kb_pg_fixture name)
  _kb_shared_server(${name} kb_pg KB_PG_SOCKET_DIR ${KB_PG_DIR})
endfunction()

# kb_print_fixture(<test program>)
# Runs every test of the program, and its whole run, against the run's one
# pair of test printer schedulers (scripts/cups-test-server start-pair, the
# fixture kb_cups; platform/testing/PrintSchedulers.h), their folder in
# KB_CUPS_DIR. The tests hold the lock kb_cups, since each resets the queues
# and prints to them.
function(kb_print_fixture name)
  _kb_shared_server(${name} kb_cups KB_CUPS_DIR ${KB_CUPS_DIR})
  if(TARGET ${name})
    set_property(TARGET ${name} APPEND PROPERTY KB_TEST_LOCKS kb_cups)
  endif()
endfunction()

# The program's tests require the fixture and find its folder in the variable.
function(_kb_shared_server name fixture variable dir)
  if(NOT TARGET ${name})
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY KB_SHARED_FIXTURES ${fixture})
  set_property(TARGET ${name} APPEND PROPERTY KB_TEST_FIXTURES ${fixture})
  set_property(TARGET ${name} APPEND PROPERTY KB_TEST_ENVIRONMENT ${variable}=${dir})
endfunction()
