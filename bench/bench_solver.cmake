# Ceres Solver is the peer of bench_solver; the application never links it.
find_package(Ceres REQUIRED)
target_link_libraries(bench_solver PRIVATE Ceres::ceres)
target_include_directories(bench_solver PRIVATE ${PROJECT_SOURCE_DIR})
