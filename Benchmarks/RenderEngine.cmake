# The render engine's frame on Mesa: 2,000 trivial renderers and 80 lights through one view.
veltra_benchmark(RenderEngineBench ${CMAKE_CURRENT_LIST_DIR}/RenderEngineBench.cpp)
target_compile_definitions(RenderEngineBench PRIVATE VELTRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
