# Hostile archives are written with libzip itself.
if(NOT TARGET PkgConfig::LIBZIP)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
endif()
target_link_libraries(test_main PUBLIC PkgConfig::LIBZIP)
