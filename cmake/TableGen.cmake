# Typed table code is generated at build time from table descriptions (*.table files).
#
#   velmora_add_tables(<target> DIRECTORY <dir> PREFIX <include prefix> [DATABASE_BASE] [SYNC_DIRECTORY <dir>])
#
# generates, for every <dir>/**/NAME.table, NAME_table.h/.cpp (included as "<prefix>/NAME_table.h"),
# and with DATABASE_BASE also "<prefix>/app_database_base.h" and its .cpp, and adds them to <target>.
# With DATABASE_BASE the synced-entity descriptions (SYNC_DIRECTORY/*.sync, by default the
# program's core/sync/entities) become "core/sync/entities/sync_entity_registry.h" and its .cpp,
# the pulls they describe "core/sync/entities/master_data_pulls.cpp" and the records' described
# fields "core/sync/entities/record_fields.h" and its .cpp: they name the tables, so
# they are read with them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Cached, so the other directories that generate tables see them too.
set(VELMORA_PYTHON "${Python3_EXECUTABLE}" CACHE INTERNAL "")
set(VELMORA_TABLE_GENERATOR "${CMAKE_SOURCE_DIR}/tools/generate_tables.py" CACHE INTERNAL "")

function(velmora_add_tables target)
  cmake_parse_arguments(arg "DATABASE_BASE" "DIRECTORY;PREFIX;SYNC_DIRECTORY" "" ${ARGN})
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
  set(sync_descriptions)
  if(arg_DATABASE_BASE)
    list(APPEND outputs "${out}/app_database_base.h" "${out}/app_database_base.cpp")
    list(APPEND flags --database-base)
    if(NOT arg_SYNC_DIRECTORY)
      set(arg_SYNC_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/core/sync/entities")
    endif()
    file(GLOB sync_descriptions CONFIGURE_DEPENDS "${arg_SYNC_DIRECTORY}/*.sync")
  endif()
  if(sync_descriptions)
    set(sync_out "${root}/core/sync/entities")
    list(APPEND outputs "${sync_out}/sync_entity_registry.h" "${sync_out}/sync_entity_registry.cpp"
                        "${sync_out}/master_data_pulls.cpp" "${sync_out}/record_fields.h" "${sync_out}/record_fields.cpp")
    list(APPEND flags --sync-out "${sync_out}" --sync-prefix core/sync/entities)
    foreach(d IN LISTS sync_descriptions)
      list(APPEND flags --sync "${d}")
    endforeach()
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${VELMORA_PYTHON}" "${VELMORA_TABLE_GENERATOR}" --out "${out}" --include-prefix "${arg_PREFIX}"
            ${flags} ${descriptions}
    DEPENDS ${descriptions} ${sync_descriptions} "${VELMORA_TABLE_GENERATOR}"
    COMMENT "Generating the table and synced-entity code of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
