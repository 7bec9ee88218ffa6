# What check_layers.py reads of the build, written into <build>/architecture/ once every
# CMakeLists has run, so that a link or a source added anywhere is seen:
#   targets.txt            every target (name, type, folder), and of those under src/ their own
#                          links and include folders as their properties hold them (a link made
#                          in another folder included), written when CMake configures;
#   compile-<config>.txt   the sources and include folders of the targets under src/, with
#                          their generator expressions and inherited include folders resolved,
#                          and the files the build makes of them (each static library's file,
#                          and the objects of each other target under src/), written when CMake
#                          generates the build.
# None of it needs a compiled object; the check by symbols reads the files once they are built.

function(architecture_targets_below dir out)
  get_property(found DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    architecture_targets_below("${sub}" more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(architecture_write_model)
  set(folder "${CMAKE_BINARY_DIR}/architecture")
  architecture_targets_below("${CMAKE_SOURCE_DIR}" targets)
  set(listing "build\t${CMAKE_BINARY_DIR}\n")
  set(compile "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    string(APPEND listing "target\t${target}\t${type}\t${source_dir}\t${binary_dir}\n")
    # Every library of the build, tests' included, so that a symbol a library of src/ takes
    # from the tests' code is found there; and the objects of the other targets under src/.
    string(FIND "${source_dir}/" "${CMAKE_SOURCE_DIR}/src/" at)
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND compile "archive\t${target}\t$<TARGET_FILE:${target}>\n")
    elseif(type STREQUAL "OBJECT_LIBRARY"
        OR (at EQUAL 0 AND type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$"))
      string(APPEND compile "objects\t${target}\t$<TARGET_OBJECTS:${target}>\n")
    endif()
    if(NOT at EQUAL 0)
      continue()
    endif()
    # The include folders the target's own CMakeLists gave it, as written.
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(items ${target} ${property})
      if(items)
        foreach(item IN LISTS items)
          string(APPEND listing "include\t${target}\t${property}\t${item}\n")
        endforeach()
      endif()
    endforeach()
    string(APPEND compile "sources\t${target}\t$<TARGET_PROPERTY:${target},SOURCES>\n")
    if(NOT type STREQUAL "UTILITY")
      string(APPEND compile
        "includes\t${target}\t$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>\n")
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${target} ${property})
      if(NOT items)
        continue()
      endif()
      foreach(item IN LISTS items)
        # A link made from another folder comes between "::@(folder)" and "::@" markers.
        string(FIND "${item}" "::@" marker)
        if(marker EQUAL 0)
          continue()
        endif()
        # CMake wraps a static library's private links in $<LINK_ONLY:...> for its users.
        set(inner "${item}")
        string(FIND "${inner}" "$<LINK_ONLY:" wrapped)
        while(wrapped EQUAL 0)
          string(LENGTH "${inner}" length)
          math(EXPR length "${length} - 13")
          string(SUBSTRING "${inner}" 12 ${length} inner)
          string(FIND "${inner}" "$<LINK_ONLY:" wrapped)
        endwhile()
        # An alias is named by what it stands for; anything else stays as written (the check
        # refuses what it cannot place).
        set(resolved "")
        string(FIND "${inner}" "$<" expression)
        if(expression EQUAL -1 AND TARGET "${inner}")
          get_target_property(aliased "${inner}" ALIASED_TARGET)
          if(aliased)
            set(resolved "${aliased}")
          else()
            set(resolved "${inner}")
          endif()
        endif()
        string(APPEND listing "link\t${target}\t${inner}\t${resolved}\n")
      endforeach()
    endforeach()
  endforeach()
  file(WRITE "${folder}/targets.txt" "${listing}")
  file(GENERATE OUTPUT "${folder}/compile-$<CONFIG>.txt" CONTENT "${compile}")
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL architecture_write_model)
