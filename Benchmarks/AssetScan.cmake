# The start-up asset scan on Mesa: the made assets plus 200 generated textures, 50 models and 50
# material files, timed by cache.
veltra_benchmark(AssetScanBench ${CMAKE_CURRENT_LIST_DIR}/AssetScanBench.cpp)
target_compile_definitions(AssetScanBench PRIVATE VELTRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_include_directories(AssetScanBench PRIVATE /usr/include/stb)
