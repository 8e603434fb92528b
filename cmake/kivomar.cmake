# Helpers shared by the module CMakeLists files.

# The tests that take longest, with their seconds on a busy machine (sanitizer build): ctest runs
# tests in order of this cost, so these begin first and the run does not end on one of them alone
# while the other cores idle. A test not listed costs nothing, and runs after these.
set(KIVOMAR_TEST_COSTS
  resources_kana_first_tests=225 kivomar_words_tests=110 resources_coverage_check=132
  resources_realdata_tests=116 kivomar_e2e_tests=75 kivomar_settings_tests=30
  resources_archives_tests=25 sync_client_tests=15 kivomar_app_e2e=13 core_cloud_thread_tests=12
  engine_import_tests=12 sync_rounds_tests=10 engine_history_tests=10)

# kivomar_test_cost(<name>): gives a test of KIVOMAR_TEST_COSTS its cost.
function(kivomar_test_cost name)
  foreach(entry IN LISTS KIVOMAR_TEST_COSTS)
    if(entry MATCHES "^${name}=(.+)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# kivomar_add_test(<name> [DESKTOP] COMMAND <program or target> [arguments...])
# Registers a CTest test that runs in a throw-away session of its own (scripts/test-session): a
# fresh home and runtime folder and a private D-Bus session bus on which nothing can be activated;
# with DESKTOP also a private X server and the AT-SPI bus. Every test is registered through here.
function(kivomar_add_test name)
  cmake_parse_arguments(T "DESKTOP" "" "COMMAND" ${ARGN})
  list(POP_FRONT T_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  set(session ${PROJECT_SOURCE_DIR}/scripts/test-session)
  if(T_DESKTOP)
    list(APPEND session --desktop)
  endif()
  add_test(NAME ${name} COMMAND ${session} -- ${program} ${T_COMMAND})
  kivomar_test_cost(${name})
endfunction()

# kivomar_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [ENV <VAR=value...>])
# Builds one GoogleTest executable and registers it as one CTest test.
function(kivomar_test name)
  if(NOT KIVOMAR_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  kivomar_add_test(${name} COMMAND ${name} --gtest_brief=1)
  set(env "KIVOMAR_LOG=warn" "TZ=UTC" "LC_ALL=C.UTF-8" ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# kivomar_folder_tests(<prefix> LIBS <targets...> [ENV <VAR=value...>] [SUPPORT_ELSEWHERE <files...>])
# For a module whose tests/ folder has one subfolder per area: every subfolder becomes one test
# executable <prefix>_<folder>_tests from its *.cpp files; tests/support/*.cpp (fixture builders
# shared by the areas) becomes a library linked into each of them, but for the files named in
# SUPPORT_ELSEWHERE, which a library of their own (among LIBS) builds.
function(kivomar_folder_tests prefix)
  if(NOT KIVOMAR_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LIBS;ENV;SUPPORT_ELSEWHERE" ${ARGN})
  set(libs ${T_LIBS})
  file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  foreach(file ${T_SUPPORT_ELSEWHERE})
    list(REMOVE_ITEM support_sources ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/${file})
  endforeach()
  if(support_sources)
    add_library(${prefix}_test_support STATIC ${support_sources})
    target_include_directories(${prefix}_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${prefix}_test_support PUBLIC ${T_LIBS} GTest::gtest GTest::gmock)
    list(APPEND libs ${prefix}_test_support)
  endif()
  file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*)
  foreach(dir ${dirs})
    get_filename_component(area ${dir} NAME)
    if(IS_DIRECTORY ${dir} AND NOT area STREQUAL "support")
      file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
      if(sources)
        kivomar_test(${prefix}_${area}_tests SOURCES ${sources} LIBS ${libs} ENV ${T_ENV})
        target_include_directories(${prefix}_${area}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      endif()
    endif()
  endforeach()
endfunction()
