# The delay from a cancel to the end of the work, for a texture projection, a lattice
# run, a symmetry search and a wrap, cancelled at 20 moments each; a harness of its own
# that prints the median, the longest and the 95th-percentile delay. Run it pinned to two cores (taskset -c 0,1).
if(TARGET orlim_modules_texture AND TARGET orlim_modules_lattice)
  orlim_add_benchmark(bench_cancel ${CMAKE_CURRENT_SOURCE_DIR}/cancel/CancelBench.cpp)
  target_link_libraries(bench_cancel PRIVATE orlim_modules_texture orlim_modules_lattice ${orlim_libs}
    orlim_test_support)
endif()
