# The programs are built into one folder, and the site settings file goes beside them,
# readable by its user only. The program targets set their output folder to
# DRAVIK_PROGRAM_DIR.
set(DRAVIK_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin CACHE INTERNAL "Folder of the built programs")
configure_file(${CMAKE_CURRENT_LIST_DIR}/Dravik.ini ${DRAVIK_PROGRAM_DIR}/Dravik.ini COPYONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
