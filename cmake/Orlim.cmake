# orlim_add_library(<target> [RECURSE] [INCLUDE dirs...] LINK <libs...>)
# Makes one static library of the sources of the current folder. Headers are
# included from the source root: #include "mesh/GeomStack.h".
# The test build (scripts/test.sh) compiles the sources of each library and test
# executable in unity batches, so names local to one file must differ from those of the
# other files of its target; a file that cannot keep to that sets SKIP_UNITY_BUILD_INCLUSION.
function(orlim_add_library name)
  cmake_parse_arguments(A "RECURSE" "" "LINK;INCLUDE" ${ARGN})
  set(patterns *.cpp *.c *.h *.hpp *.qrc)
  if(A_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${patterns})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${patterns})
  endif()
  set(compiled ${srcs})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c|qrc)$")
  if(compiled)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_LINK})
    target_include_directories(${name} SYSTEM PUBLIC ${A_INCLUDE})
    orlim_precompile_headers(${name})
  else()
    # A folder with headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LINK})
    target_include_directories(${name} SYSTEM INTERFACE ${A_INCLUDE})
  endif()
endfunction()

# orlim_add_tests([GUI] LINK <libs...> [LABELS <labels...>])
# All *Test.cpp files of the current folder make one GoogleTest executable, named after
# the folder below tests/ with "/" as "_" (tests/modules/texture/gui: modules_texture_gui_tests),
# with a Qt application object made in main (QCoreApplication, or QApplication with GUI).
# The name is set in ORLIM_TESTS_TARGET for the folder's own settings. Run a single test
# with --gtest_filter. A file that calls GLTest::emulateMesaDriver (which changes the
# process's environment before any test runs) is an executable of its own, named after it.
# CTest lists every test of a plain executable as a test of its own, run in its own process.
# Each process of a GUI executable opens a display and a GL context, which costs seconds
# under the software renderer: CTest runs it once per source file (a test named after the
# file), on that file's tests only.
function(orlim_add_tests)
  cmake_parse_arguments(A "GUI" "" "LINK;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" target "${folder}_tests")
  set(ORLIM_TESTS_TARGET ${target} PARENT_SCOPE)
  set(own_process)
  foreach(src IN LISTS srcs)
    file(STRINGS ${src} emulates REGEX "emulateMesaDriver\\(")
    if(emulates)
      list(APPEND own_process ${src})
    endif()
  endforeach()
  if(own_process)
    list(REMOVE_ITEM srcs ${own_process})
  endif()
  foreach(src IN LISTS srcs)
    # A file that defines a macro before its includes changes what those headers declare
    # (QTEST_QPA_MOUSE_HANDLING picks QTest's mouse functions): it compiles on its own.
    file(STRINGS ${src} defines REGEX "^#define ")
    if(defines)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  foreach(src IN LISTS own_process)
    get_filename_component(test ${src} NAME_WE)
    orlim_add_test_executable(${test} "${A_GUI}" "${A_LINK}" "${A_LABELS}" ${src})
  endforeach()
  if(srcs)
    orlim_add_test_executable(${target} "${A_GUI}" "${A_LINK}" "${A_LABELS}" ${srcs})
  endif()
endfunction()

# One GoogleTest executable of the given sources, registered with CTest.
function(orlim_add_test_executable target gui link labels)
  if(gui)
    set(main orlim_test_main_gui)
  else()
    set(main orlim_test_main_core)
  endif()
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE ${link} ${main} orlim_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    ORLIM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORLIM_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata")
  if(ORLIM_TEST_CODE_O1)
    # Test sources are many and large (fixtures, tables, gtest's macros) and run little
    # of their own code: a lighter optimisation compiles them much faster.
    target_compile_options(${target} PRIVATE -O1)
  endif()
  orlim_precompile_headers(${target} <gtest/gtest.h>)
  if(gui)
    orlim_add_tests_per_file(${target} gui ${labels})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# Registers one CTest test per source file of a GoogleTest executable. The tests are
# listed when CTest starts, after each build of the executable (as gtest_discover_tests'
# PRE_TEST mode does), from GoogleTest's own list with each test's file.
function(orlim_add_tests_per_file target)
  set(labels "${ARGN}")
  set(exe "$<TARGET_FILE:${target}>")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_per_file.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT ${include_file} CONTENT "\
if(EXISTS \"${exe}\")
  if(NOT EXISTS \"${list_file}\" OR \"${exe}\" IS_NEWER_THAN \"${list_file}\")
    set(ORLIM_TEST_EXE \"${exe}\")
    set(ORLIM_TEST_RUNNER \"${PROJECT_SOURCE_DIR}/tests/support/run-gui-test.sh\")
    set(ORLIM_TEST_LABELS \"${labels}\")
    set(ORLIM_TEST_LIST_FILE \"${list_file}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/OrlimTestsPerFile.cmake\")
  endif()
  include(\"${list_file}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# orlim_precompile_headers(<target> [headers...])
# With ORLIM_PRECOMPILE_HEADERS, compiles once per target the standard and Qt container
# headers that most sources include, and the given ones. Only headers that define none
# of Qt's keywords (slots, signals, emit), which code without QObject may use as names.
# Off by default: ccache caches no compile that uses a precompiled header.
set(ORLIM_PCH_HEADERS <algorithm> <cmath> <cstring> <functional> <limits> <memory> <vector>
  <QHash> <QString> <QStringList> <QVector>)
function(orlim_precompile_headers target)
  if(ORLIM_PRECOMPILE_HEADERS)
    set(headers)
    foreach(header IN LISTS ORLIM_PCH_HEADERS ARGN)
      list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()

# orlim_check_includes()
# A unity batch compiles its sources one after the other as one file, so a source that
# uses a class without including its header still compiles there when a source before
# it in its batch included that header (or left a using-directive or a helper behind);
# a build without batches then fails. The target check_includes compiles every source
# that is not the first of its batch alone as well, for its syntax only (no code is
# made; an empty object file stands for it), in an object library <target>_alone. The
# first source of a batch, and the only source of a target, the batch build compiles
# alone already. Not part of `all`: scripts/test.sh builds it at the lowest priority
# while the tests run. Called once, after every target is defined.
function(orlim_check_includes)
  orlim_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(checks)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$" OR NOT unity)
      continue()
    endif()
    orlim_sources_after_batch_start(${target} alone)
    if(NOT alone)
      continue()
    endif()
    # The target's own include folders, definitions and options with those its
    # libraries pass on; warnings are the batch build's business.
    add_library(${target}_alone OBJECT EXCLUDE_FROM_ALL ${alone})
    set_target_properties(${target}_alone PROPERTIES
      UNITY_BUILD OFF AUTOMOC OFF AUTORCC OFF AUTOUIC OFF
      INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>"
      COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>"
      COMPILE_OPTIONS "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>;-w"
      C_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/compile-syntax-only.sh
      CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/compile-syntax-only.sh)
    list(APPEND checks ${target}_alone)
  endforeach()
  add_custom_target(check_includes)
  add_dependencies(check_includes ${checks})
endfunction()

# The targets defined in `dir` and the folders below it.
function(orlim_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    orlim_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The target's sources that CMake puts into a unity batch after its first source, as
# absolute paths. CMake fills each language's batches in the order of the target's
# sources, UNITY_BUILD_BATCH_SIZE at a time, leaving out sources that skip the batches.
function(orlim_sources_after_batch_start target out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  set(after)
  foreach(lang C CXX)
    if(lang STREQUAL "C")
      set(pattern "\\.c$")
    else()
      set(pattern "\\.(cpp|cxx|cc)$")
    endif()
    set(index 0)
    foreach(src IN LISTS sources)
      if(NOT src MATCHES "${pattern}" OR src MATCHES "\\$<")
        continue()
      endif()
      get_source_file_property(skip ${src} DIRECTORY ${dir} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(generated ${src} DIRECTORY ${dir} GENERATED)
      if(skip OR generated)
        continue()
      endif()
      # A size of 0 puts all of them into one batch.
      if(size GREATER 0)
        math(EXPR position "${index} % ${size}")
      else()
        set(position ${index})
      endif()
      if(position GREATER 0)
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir})
        list(APPEND after ${src})
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set(${out} ${after} PARENT_SCOPE)
endfunction()
