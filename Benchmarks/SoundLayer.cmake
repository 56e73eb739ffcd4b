# Mixing speed of the sound layer: 32 voices at the output rate.
add_executable(SoundLayerBenchmark ${CMAKE_CURRENT_LIST_DIR}/SoundLayerBenchmark.cpp)
target_link_libraries(SoundLayerBenchmark PRIVATE VeltraSoundLayer benchmark::benchmark)
