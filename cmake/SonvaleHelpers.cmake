# Each test process runs in a network namespace of its own: a station it starts has the discovery
# port to itself, and one that cannot bind it refuses to start, so suites run in parallel must
# never meet on a port (ctest itself runs inside scripts/netns; namespaces nest).
function(sonvale_own_network target)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/netns)
endfunction()

# A GoogleTest suite: one executable, each test case run by ctest in its own process.
function(sonvale_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  sonvale_own_network(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 ${T_PROPERTIES})
endfunction()

# A benchmark binary; not part of ctest, nor of the default build: the target "benchmarks"
# builds them all (scripts/bench).
function(sonvale_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  add_dependencies(benchmarks ${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} bench_support benchmark::benchmark)
endfunction()

# A fuzz target. With SONVALE_FUZZ it links libFuzzer; otherwise it links a replay driver and
# ctest replays the committed corpus, so every build (and the sanitizer build) checks it.
function(sonvale_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(SONVALE_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME ${name}.replay COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(${name}.replay PROPERTIES TIMEOUT 300)
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()

# The suite of one layer: every *Test.cpp in the folder and its sub-folders, in one binary.
function(sonvale_add_layer_tests name)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  sonvale_add_test(${name} SOURCES ${sources} LIBS ${L_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endfunction()
