# The program's version numbers come from the project version, through a generated header.
configure_file(${CMAKE_CURRENT_LIST_DIR}/AppVersion.h.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/client/core/AppVersion.h @ONLY)
target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)
