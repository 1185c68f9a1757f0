# moc reads every header a header includes, to see the macros they define. Given the include path
# of a widget target, that is Qt's and the standard library's headers too: about a second for each
# of the hundreds of headers automoc hands it, which no compiler cache keeps, in every build of a
# fresh clone. Their macros never change what moc writes for this tree's classes, so moc sees only
# the tree's own folders (the sources and the generated code in the build folder), as the tests'
# moc steps already do (tests/CMakeLists.txt). velmora_use_own_moc(<dir>) gives every target under
# <dir> that runs automoc this moc.
get_target_property(_velmora_real_moc Qt6::moc IMPORTED_LOCATION)
set(VELMORA_MOC "${CMAKE_BINARY_DIR}/velmora_moc")
file(CONFIGURE OUTPUT "${VELMORA_MOC}" @ONLY CONTENT [=[#!/usr/bin/env bash
# Written by cmake/Moc.cmake: runs moc with the include folders outside this tree left out.
args=()
keep() { case "$1" in "@CMAKE_SOURCE_DIR@"|"@CMAKE_SOURCE_DIR@"/*|"@CMAKE_BINARY_DIR@"|"@CMAKE_BINARY_DIR@"/*) return 0 ;; esac; return 1; }
while [ $# -gt 0 ]; do
  case "$1" in
    -I) if keep "$2"; then args+=(-I "$2"); fi; shift 2 ;;
    -I*) if keep "${1#-I}"; then args+=("$1"); fi; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
exec "@_velmora_real_moc@" "${args[@]}"
]=])
file(CHMOD "${VELMORA_MOC}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(velmora_use_own_moc dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      get_target_property(automoc ${t} AUTOMOC)
      if(automoc)
        set_target_properties(${t} PROPERTIES AUTOMOC_EXECUTABLE "${VELMORA_MOC}")
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    velmora_use_own_moc("${d}")
  endforeach()
endfunction()
