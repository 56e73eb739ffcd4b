# Our physics world against Bullet on the same box scenes: time per fixed step and each
# scene's outcome. Bullet comes from Debian's libbullet-dev.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
veltra_benchmark(PhysicsBench ${CMAKE_CURRENT_SOURCE_DIR}/PhysicsBench.cpp)
target_link_libraries(PhysicsBench PRIVATE PkgConfig::BULLET)
