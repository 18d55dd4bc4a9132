# The delay from a cancel to the end of the work, for a texture projection, a lattice
# run, a symmetry search and a wrap, cancelled at 20 moments each over the whole run; a
# harness of its own that prints the median, the longest and the 95th-percentile delay.
# Run it pinned to two cores (taskset -c 0,1).
if(TARGET orlim_modules_texture AND TARGET orlim_modules_lattice)
  orlim_add_benchmark(bench_cancel ${CMAKE_CURRENT_SOURCE_DIR}/cancel/CancelBench.cpp)
  target_link_libraries(bench_cancel PRIVATE orlim_modules_texture orlim_modules_lattice ${orlim_libs}
    orlim_test_support)
endif()

# From a click on Cancel (through the X server) to the window hidden, in the program's own
# run of the window while a projection, a wrap (of a base of one component or of two) or a
# lattice run takes every core.
find_package(X11)
if(TARGET orlim_shell AND TARGET orlim_modules_lattice AND X11_FOUND AND TARGET orlim_test_xserver)
  orlim_add_benchmark(bench_cancel_window ${CMAKE_CURRENT_SOURCE_DIR}/cancel/WindowCancelBench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/cancel/XWindowWatch.cpp)
  target_link_libraries(bench_cancel_window PRIVATE orlim_shell orlim_modules_lattice orlim_test_xserver X11::X11)
  target_compile_definitions(bench_cancel_window PRIVATE
    ORLIM_MAKE_SAMPLE_TOOL="$<TARGET_FILE:orlim-make-sample>")
  add_dependencies(bench_cancel_window orlim-make-sample)
  # Xlib's macros (None, Status, Bool) stay out of the Qt sources of a unity batch.
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/cancel/XWindowWatch.cpp PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON)
endif()
