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

# orlim_add_tests([GUI] LINK <libs...> [LABELS <labels...>] [COMPOSITED <files...>])
# All *Test.cpp files of the current folder make one GoogleTest executable, named after
# the folder below tests/ with "/" as "_" (tests/modules/texture/gui: modules_texture_gui_tests),
# with a Qt application object made in main (QCoreApplication, or QApplication with GUI).
# The name is set in ORLIM_TESTS_TARGET for the folder's own settings. Run a single test
# with --gtest_filter. A file that calls GLTest::emulateMesaDriver (which changes the
# process's environment before any test runs) is an executable of its own, named after it.
# CTest lists every test of a plain executable as a test of its own, run in its own process.
# Each process of a GUI executable opens a display and a GL context, which costs seconds
# under the software renderer: CTest runs it once per source file (a test named after the
# file), on that file's tests only. The GUI files named in COMPOSITED (without folder and
# suffix: PluginMenuDialogTest) run a second time on a display with a compositing manager,
# as a test named after the file with ".WithCompositor" appended.
function(orlim_add_tests)
  cmake_parse_arguments(A "GUI" "" "LINK;LABELS;COMPOSITED" ${ARGN})
  set(ORLIM_COMPOSITED_FILES "${A_COMPOSITED}")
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
  # GoogleTest prints Qt's strings as text in every source alike (QtPrinters.h).
  target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h)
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

# Registers one CTest test per source file of a GoogleTest executable (two for a file of
# ORLIM_COMPOSITED_FILES, set by orlim_add_tests). The tests are listed when CTest
# starts, after each build of the executable or change of this registration (as
# gtest_discover_tests' PRE_TEST mode does), from GoogleTest's own list with each
# test's file.
function(orlim_add_tests_per_file target)
  set(labels "${ARGN}")
  set(exe "$<TARGET_FILE:${target}>")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_per_file.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT ${include_file} CONTENT "\
if(EXISTS \"${exe}\")
  if(NOT EXISTS \"${list_file}\" OR \"${exe}\" IS_NEWER_THAN \"${list_file}\"
     OR \"${include_file}\" IS_NEWER_THAN \"${list_file}\")
    set(ORLIM_TEST_EXE \"${exe}\")
    set(ORLIM_TEST_RUNNER \"${PROJECT_SOURCE_DIR}/tests/support/run-gui-test.sh\")
    set(ORLIM_TEST_LABELS \"${labels}\")
    set(ORLIM_TEST_COMPOSITED \"${ORLIM_COMPOSITED_FILES}\")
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

# orlim_check_includes(<commits>)
# A unity batch compiles its sources one after the other as one file, so a source that
# uses a class without including its header still compiles there when a source before
# it in its batch included that header (or left a using-directive or a helper behind);
# a build without batches then fails. Only the first source of a batch compiles alone.
#
# Compiling every other source alone costs nearly as much again as the batches (their
# headers are parsed once per source), so the check goes where a missing include can
# have come in: the sources changed by the last <commits> commits or not yet committed.
# Each target's batches start with its changed sources, so that the batch build itself
# compiles them alone; those left over when a target has more changed sources than
# batches are compiled alone for their syntax only (no code is made; an empty object
# file stands for each) in an object library <target>_alone that `all` builds. The
# other sources were compiled alone by the test builds of the commits that changed
# them. A source that lost an include through a changed header it includes takes a
# start still free, when there is one; otherwise it is left to a full check. With
# <commits> 0,
# or outside a Git work tree, every source that is not the first of its batch is
# compiled alone that way. The target check_includes builds every <target>_alone.
# Called once, after every target is defined.
function(orlim_check_includes commits)
  set(recent ALL)
  if(commits GREATER 0)
    orlim_recent_sources(${commits} recent)
  endif()
  orlim_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(checks)
  set(sources 0)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$" OR NOT unity)
      continue()
    endif()
    orlim_order_batches(${target} "${recent}" alone)
    if(NOT alone)
      continue()
    endif()
    # The target's own include folders, definitions and options with those its
    # libraries pass on; warnings are the batch build's business.
    add_library(${target}_alone OBJECT ${alone})
    set_target_properties(${target}_alone PROPERTIES
      UNITY_BUILD OFF AUTOMOC OFF AUTORCC OFF AUTOUIC OFF
      INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>"
      COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>"
      COMPILE_OPTIONS "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>;-w"
      C_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/compile-syntax-only.sh
      CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/compile-syntax-only.sh)
    list(APPEND checks ${target}_alone)
    list(LENGTH alone count)
    math(EXPR sources "${sources} + ${count}")
  endforeach()
  add_custom_target(check_includes)
  if(checks)
    add_dependencies(check_includes ${checks})
  endif()
  message(STATUS "Sources compiled alone besides the first of each unity batch: ${sources}")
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

# The sources (absolute paths) that the last `commits` commits changed and those changed
# or added since; ALL when Git cannot tell.
function(orlim_recent_sources commits out)
  find_package(Git QUIET)
  set(names)
  foreach(args "log;-n;${commits};--name-only;--format=" "diff;--name-only;HEAD"
          "ls-files;--others;--exclude-standard")
    execute_process(COMMAND ${GIT_EXECUTABLE} ${args} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE listed RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT GIT_FOUND OR failed)
      set(${out} ALL PARENT_SCOPE)
      return()
    endif()
    string(REGEX MATCHALL "[^\n]+" lines "${listed}")
    list(APPEND names ${lines})
  endforeach()
  set(paths)
  foreach(name IN LISTS names)
    list(APPEND paths ${PROJECT_SOURCE_DIR}/${name})
  endforeach()
  list(REMOVE_DUPLICATES paths)
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# Puts the target's `recent` sources (ALL: none), then those that include a recent header,
# at the starts of its unity batches and returns in `alone` the sources to compile alone
# as well: the recent ones left without a start, or with ALL every source after the first
# of its batch. CMake fills each
# language's batches in the order of the target's sources, UNITY_BUILD_BATCH_SIZE (0:
# all) at a time, leaving out sources that skip the batches.
function(orlim_order_batches target recent out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  set(alone)
  set(ordered)
  set(batched)
  foreach(pattern "\\.c$" "\\.(cpp|cxx|cc)$")
    set(eligible)
    foreach(src IN LISTS sources)
      if(NOT src MATCHES "${pattern}" OR src MATCHES "\\$<")
        continue()
      endif()
      get_source_file_property(skip ${src} DIRECTORY ${dir} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(generated ${src} DIRECTORY ${dir} GENERATED)
      if(NOT skip AND NOT generated)
        list(APPEND eligible ${src})
      endif()
    endforeach()
    list(LENGTH eligible count)
    if(count EQUAL 0)
      continue()
    endif()
    list(APPEND batched ${eligible})
    if(size GREATER 0)
      math(EXPR batches "(${count} + ${size} - 1) / ${size}")
      set(length ${size})
    else()
      set(batches 1)
      set(length ${count})
    endif()
    # Changed sources take the batches' starts first, in the target's order (those left
    # over compile alone); then, at no cost, sources that include a changed header of
    # their project directly take the starts still free.
    set(starts)
    set(rest)
    set(includers)
    foreach(src IN LISTS eligible)
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
      list(LENGTH starts taken)
      if(recent STREQUAL "ALL")
        list(APPEND rest ${src})
      elseif(path IN_LIST recent)
        if(taken LESS batches)
          list(APPEND starts ${src})
        else()
          list(APPEND alone ${path})
          list(APPEND rest ${src})
        endif()
      else()
        orlim_includes_one_of(${path} "${recent}" includes)
        if(includes)
          list(APPEND includers ${src})
        endif()
        list(APPEND rest ${src})
      endif()
    endforeach()
    foreach(src IN LISTS includers)
      list(LENGTH starts taken)
      if(NOT taken LESS batches)
        break()
      endif()
      list(APPEND starts ${src})
      list(REMOVE_ITEM rest ${src})
    endforeach()
    # Batch b: its start (a changed source while they last), then the rest in order.
    set(order)
    math(EXPR last "${batches} - 1")
    foreach(b RANGE ${last})
      set(fill ${length})
      if(starts)
        list(POP_FRONT starts start)
        list(APPEND order ${start})
        math(EXPR fill "${length} - 1")
      endif()
      while(fill GREATER 0 AND rest)
        list(POP_FRONT rest src)
        list(APPEND order ${src})
        math(EXPR fill "${fill} - 1")
      endwhile()
    endforeach()
    if(recent STREQUAL "ALL")
      set(index 0)
      foreach(src IN LISTS order)
        math(EXPR position "${index} % ${length}")
        if(position GREATER 0)
          cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir})
          list(APPEND alone ${src})
        endif()
        math(EXPR index "${index} + 1")
      endforeach()
    endif()
    list(APPEND ordered ${order})
  endforeach()
  if(ordered)
    # The batched sources in their new order, then everything else as it was.
    set(others ${sources})
    list(REMOVE_ITEM others ${batched})
    set_property(TARGET ${target} PROPERTY SOURCES ${ordered} ${others})
  endif()
  set(${out} ${alone} PARENT_SCOPE)
endfunction()

# Whether the source at `path` names one of `files` (absolute paths) in an #include
# line, as a path from the source's folder or from the project's.
function(orlim_includes_one_of path files out)
  set(${out} FALSE PARENT_SCOPE)
  get_filename_component(folder ${path} DIRECTORY)
  file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" name "${line}")
    if("${folder}/${name}" IN_LIST files OR "${PROJECT_SOURCE_DIR}/${name}" IN_LIST files)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
