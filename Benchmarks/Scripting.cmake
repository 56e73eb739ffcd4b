# One frame of 2,000 entities each running a small script Update, through the factory's update.
veltra_benchmark(ScriptingBench ${CMAKE_CURRENT_SOURCE_DIR}/ScriptingBench.cpp)
