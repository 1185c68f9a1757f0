# Typed table code is generated at build time from table descriptions (*.table files).
#
#   velmora_add_tables(<target> DIRECTORY <dir> PREFIX <include prefix> [DATABASE_BASE])
#
# generates, for every <dir>/**/NAME.table, NAME_table.h/.cpp (included as "<prefix>/NAME_table.h"),
# and with DATABASE_BASE also "<prefix>/app_database_base.h" and its .cpp, and adds them to <target>.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Cached, so the other directories that generate tables see them too.
set(VELMORA_PYTHON "${Python3_EXECUTABLE}" CACHE INTERNAL "")
set(VELMORA_TABLE_GENERATOR "${CMAKE_SOURCE_DIR}/tools/generate_tables.py" CACHE INTERNAL "")

function(velmora_add_tables target)
  cmake_parse_arguments(arg "DATABASE_BASE" "DIRECTORY;PREFIX" "" ${ARGN})
  file(GLOB_RECURSE descriptions CONFIGURE_DEPENDS "${arg_DIRECTORY}/*.table")
  if(NOT descriptions AND NOT arg_DATABASE_BASE)
    return()
  endif()
  set(root "${CMAKE_CURRENT_BINARY_DIR}/generated_tables/${target}")
  set(out "${root}/${arg_PREFIX}")
  set(outputs)
  foreach(d IN LISTS descriptions)
    get_filename_component(stem "${d}" NAME_WE)
    list(APPEND outputs "${out}/${stem}_table.h" "${out}/${stem}_table.cpp")
  endforeach()
  set(flags)
  if(arg_DATABASE_BASE)
    list(APPEND outputs "${out}/app_database_base.h" "${out}/app_database_base.cpp")
    list(APPEND flags --database-base)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${VELMORA_PYTHON}" "${VELMORA_TABLE_GENERATOR}" --out "${out}" --include-prefix "${arg_PREFIX}"
            ${flags} ${descriptions}
    DEPENDS ${descriptions} "${VELMORA_TABLE_GENERATOR}"
    COMMENT "Generating the table code of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
