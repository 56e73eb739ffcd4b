# Cost of a call through the Lua binding layer against hand-written lua_CFunctions. Links only the
# layer, not the engine.
add_executable(LuaBindBench ${CMAKE_CURRENT_SOURCE_DIR}/LuaBindBench.cpp)
target_link_libraries(LuaBindBench PRIVATE VeltraLuaBind benchmark::benchmark)
