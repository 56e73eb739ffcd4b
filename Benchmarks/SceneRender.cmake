# The shadow test level rendered by the engine on Mesa: GPU time per pass, the whole frame, and
# the memory of the view's targets and the shadow maps.
veltra_benchmark(SceneRenderBench ${CMAKE_CURRENT_LIST_DIR}/SceneRenderBench.cpp)
target_compile_definitions(SceneRenderBench PRIVATE VELTRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
