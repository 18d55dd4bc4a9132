# Run by CTest (see orlim_add_tests_per_file in Orlim.cmake): lists the tests of
# ORLIM_TEST_EXE with the file of each and writes ORLIM_TEST_LIST_FILE, one test per
# source file that runs the executable through ORLIM_TEST_RUNNER on that file's tests,
# and a second one with a compositing manager for each file of ORLIM_TEST_COMPOSITED.
set(json "${ORLIM_TEST_LIST_FILE}.json")
file(REMOVE "${json}")
execute_process(COMMAND "${ORLIM_TEST_EXE}" --gtest_list_tests "--gtest_output=json:${json}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS "${json}")
  file(REMOVE "${ORLIM_TEST_LIST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${ORLIM_TEST_EXE} failed (${result}):\n${output}")
endif()
file(READ "${json}" list)

set(files)
string(JSON suite_count LENGTH "${list}" testsuites)
math(EXPR last_suite "${suite_count} - 1")
foreach(s RANGE ${last_suite})
  string(JSON suite GET "${list}" testsuites ${s} name)
  string(JSON test_count LENGTH "${list}" testsuites ${s} testsuite)
  math(EXPR last_test "${test_count} - 1")
  foreach(t RANGE ${last_test})
    string(JSON name GET "${list}" testsuites ${s} testsuite ${t} name)
    string(JSON path GET "${list}" testsuites ${s} testsuite ${t} file)
    get_filename_component(file "${path}" NAME_WE)
    # list(FIND), not IN_LIST: CTest may include this before any script has enabled
    # the policy IN_LIST needs.
    list(FIND files "${file}" known)
    if(known EQUAL -1)
      list(APPEND files ${file})
      set(filter_${file} "${suite}.${name}")
    else()
      string(APPEND filter_${file} ":${suite}.${name}")
    endif()
  endforeach()
endforeach()

set(content "")
foreach(file IN LISTS files)
  string(APPEND content "add_test([==[${file}]==] \"${ORLIM_TEST_RUNNER}\" \"${ORLIM_TEST_EXE}\" "
    "[==[--gtest_filter=${filter_${file}}]==])\n"
    "set_tests_properties([==[${file}]==] PROPERTIES LABELS [==[${ORLIM_TEST_LABELS}]==])\n")
  list(FIND ORLIM_TEST_COMPOSITED "${file}" composited)
  if(NOT composited EQUAL -1)
    # The runner starts a compositing manager on its display when asked to.
    string(APPEND content "add_test([==[${file}.WithCompositor]==] \"${ORLIM_TEST_RUNNER}\" \"${ORLIM_TEST_EXE}\" "
      "[==[--gtest_filter=${filter_${file}}]==])\n"
      "set_tests_properties([==[${file}.WithCompositor]==] PROPERTIES LABELS [==[${ORLIM_TEST_LABELS}]==] "
      "ENVIRONMENT ORLIM_COMPOSITOR=1)\n")
  endif()
endforeach()
file(WRITE "${ORLIM_TEST_LIST_FILE}" "${content}")
