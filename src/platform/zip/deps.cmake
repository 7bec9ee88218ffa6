# Zip archives through libzip (its CMake package is broken on Debian 12, pkg-config works).
if(NOT TARGET PkgConfig::LIBZIP)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
endif()
target_link_libraries(${name} PUBLIC PkgConfig::LIBZIP)
