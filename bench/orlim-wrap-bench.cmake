# Headless wrapping harness: runs the wrapping worker on its own thread, as the
# wrapping page does, and reports where the time goes.
add_executable(orlim-wrap-bench ${CMAKE_CURRENT_SOURCE_DIR}/tools/OrlimWrapBench.cpp)
target_link_libraries(orlim-wrap-bench PRIVATE ${orlim_libs} orlim_exchange)
# The benchmark pair of the wrapping (a sphere onto a noisy bumpy ellipsoid).
add_executable(orlim-make-wrap-pair ${CMAKE_CURRENT_SOURCE_DIR}/tools/OrlimMakeWrapPair.cpp)
target_link_libraries(orlim-make-wrap-pair PRIVATE orlim_mesh Qt5::Core)
target_include_directories(orlim-make-wrap-pair PRIVATE ${PROJECT_SOURCE_DIR})
# The harness's input checks are tested by running it as a child process.
if(TARGET wrapping_tests)
  target_compile_definitions(wrapping_tests PRIVATE ORLIM_WRAP_BENCH_TOOL="$<TARGET_FILE:orlim-wrap-bench>")
  add_dependencies(wrapping_tests orlim-wrap-bench)
endif()
