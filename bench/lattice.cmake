# The lattice deformation on a 200k-vertex base with a 20k-vertex wrapped part,
# over thread counts, against a peer loop that clears the whole neighbour heap
# per point.
if(TARGET orlim_modules_lattice)
  orlim_add_benchmark(bench_lattice ${CMAKE_CURRENT_SOURCE_DIR}/lattice/LatticeBench.cpp)
  target_link_libraries(bench_lattice PRIVATE orlim_modules_lattice benchmark::benchmark)
endif()
