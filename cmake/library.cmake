find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)
enable_testing()

# Two precompiled headers: one for the program, one for its tests, which are not optimised.
set(common_headers <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <filesystem> <functional>
    <map> <memory> <mutex> <optional> <set> <span> <string> <thread> <unordered_map> <utility> <variant> <vector>)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/empty.cpp CONTENT "")
add_library(pos_headers OBJECT ${PROJECT_BINARY_DIR}/empty.cpp)
target_precompile_headers(pos_headers PRIVATE ${common_headers})
add_library(pos_test_headers OBJECT ${PROJECT_BINARY_DIR}/empty.cpp)
target_precompile_headers(pos_test_headers PRIVATE ${common_headers} <gtest/gtest.h>)
target_compile_options(pos_test_headers PRIVATE -O0)
target_link_libraries(pos_test_headers PRIVATE GTest::gtest)

# pos_library(<folder> [PACKAGES <pkg-config names>] [LINKS <libraries>] [SOURCES <generated files>])
#
# Makes the library pos_<folder> from the folder's sources, on top of every lower layer, and the
# program <folder>_test from its *_test.cpp files.
function(pos_library folder)
  cmake_parse_arguments(arg "" "" "PACKAGES;LINKS;SOURCES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
  set(tests ${sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "(_test|/main)\\.cpp$")

  add_library(pos_${folder} STATIC ${sources} ${arg_SOURCES})
  target_include_directories(pos_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_precompile_headers(pos_${folder} REUSE_FROM pos_headers)
  if(arg_PACKAGES)
    pkg_check_modules(${folder}_packages REQUIRED QUIET IMPORTED_TARGET GLOBAL ${arg_PACKAGES})
    list(APPEND arg_LINKS PkgConfig::${folder}_packages)
  endif()
  get_property(layer_below GLOBAL PROPERTY POS_TOP_LAYER)
  target_link_libraries(pos_${folder} PUBLIC ${layer_below} PRIVATE ${arg_LINKS})
  set_property(GLOBAL PROPERTY POS_TOP_LAYER pos_${folder})

  if(tests)
    add_executable(${folder}_test ${tests})
    target_compile_options(${folder}_test PRIVATE -O0)
    target_precompile_headers(${folder}_test REUSE_FROM pos_test_headers)
    target_link_libraries(${folder}_test PRIVATE pos_${folder} ${arg_LINKS} GTest::gtest_main)
    gtest_discover_tests(${folder}_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# pos_program(<name> <sources> LINKS <libraries>)
function(pos_program name)
  cmake_parse_arguments(arg "" "" "LINKS" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_precompile_headers(${name} REUSE_FROM pos_headers)
  target_link_libraries(${name} PRIVATE ${arg_LINKS})
endfunction()

# pos_embed_sql(<result> <namespace> <glob>)
#
# Generates a source that defines `extern const std::string_view <file stem>` for each SQL file.
function(pos_embed_sql result namespace glob)
  file(GLOB scripts CONFIGURE_DEPENDS ${glob})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scripts})
  set(definitions "")
  foreach(script IN LISTS scripts)
    get_filename_component(name ${script} NAME_WE)
    file(READ ${script} text)
    string(APPEND definitions "extern const std::string_view ${name} = R\"sql(${text})sql\";\n")
  endforeach()
  set(${result} ${CMAKE_CURRENT_BINARY_DIR}/embedded_sql.cpp PARENT_SCOPE)
  file(CONFIGURE OUTPUT embedded_sql.cpp @ONLY
       CONTENT "#include <string_view>\nnamespace @namespace@ {\n@definitions@}\n")
endfunction()
