# What keeps a cold build affordable on a two-core machine.
#
# Unity builds: the sources are compiled in batches, so the templates every file instantiates
# (coroutine frames, string builders, JSON, the table code) are instantiated and compiled once a
# batch instead of once a file: eight files compiled one by one took twice the CPU time of the same
# eight compiled as one batch, in both configurations. A batch holds neighbouring files (sorted by
# path, so mostly one folder) that share no name at file scope: tools/unity_groups.py reads each
# file's anonymous-namespace and static names at configure time and keeps clashing files apart,
# except names of their own that no header spells (a kComponent, a Fixture), which the batch
# renames for each file. A name added since the last configure that clashes within its batch fails
# that batch's compile with a "redefinition" error; configuring again (cmake, or scripts/build)
# regroups the files.
#
# Sixteen files a batch: the cold build's cost falls with the size of a batch, while a one-file
# change recompiles its whole batch (about a minute of one core for the largest, optimised).
option(VELMORA_UNITY_BUILD "Compile the libraries in batches of files" ON)
# The batches are made at configure time: a change of the tool that makes them configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/unity_groups.py")
set(VELMORA_UNITY_BATCH_SIZE 16)

# The outside headers whose names a batch never renames (tools/unity_groups.py): Qt's, the standard
# library's and the other packages' ("/." reads a folder without its subfolders).
set(_velmora_outside_headers
  "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}" /usr/include/qcoro6 /usr/include/nlohmann
  /usr/include/qt6keychain /usr/include/xlsxwriter /usr/include/. ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
  foreach(sub IN ITEMS bits sys gnu asm)
    if(IS_DIRECTORY "${dir}/${sub}")
      list(APPEND _velmora_outside_headers "${dir}/${sub}")
    endif()
  endforeach()
endforeach()
list(REMOVE_ITEM _velmora_outside_headers /usr/include /usr/include/x86_64-linux-gnu)
list(APPEND _velmora_outside_headers /usr/include/x86_64-linux-gnu/. /usr/include/linux /usr/include/asm-generic)
list(REMOVE_DUPLICATES _velmora_outside_headers)

# Automoc compiles the moc code of every header of a target in one file of its own, which reads all
# of those headers again: in the widgets library that one file cost as much as a batch of 32
# sources (about 55 CPU-seconds optimised, 45 sanitized), where the same code compiled in the batch
# of each header's own source costs next to nothing, the batch having read the header already. A
# source that includes "<folder>/moc_<stem>.cpp" takes that header's moc code from automoc, which
# finds the header on the target's include path: the batches do so where the target's folder is on
# it. A header that gains or loses its Q_OBJECT moves at the next configure (until then automoc
# compiles a newcomer's code on its own, and an included header without one gets empty code).
# _velmora_moc_root(<target> <source dir> <out>) sets <out> to that folder, or to nothing.
function(_velmora_moc_root target dir out)
  set(${out} "" PARENT_SCOPE)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  set(paths)
  foreach(property IN ITEMS INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(p ${target} ${property})
    if(p)
      list(APPEND paths ${p})
    endif()
  endforeach()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  foreach(library IN LISTS libraries)
    if(TARGET ${library})
      get_target_property(p ${library} INTERFACE_INCLUDE_DIRECTORIES)
      if(p)
        list(APPEND paths ${p})
      endif()
    endif()
  endforeach()
  cmake_path(NORMAL_PATH dir OUTPUT_VARIABLE dir)
  string(REGEX REPLACE "/$" "" dir "${dir}")
  foreach(p IN LISTS paths)
    cmake_path(NORMAL_PATH p OUTPUT_VARIABLE p)
    string(REGEX REPLACE "/$" "" p "${p}")
    if(p STREQUAL dir)
      set(${out} "${dir}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# velmora_unity(<target>... [ACROSS_FOLDERS] [WITH_MOC] [RENAME] [SIZE <n>]): ACROSS_FOLDERS batches
# files of different folders together; WITH_MOC lets files that include their own moc output join a
# batch, for targets whose moc steps are not automoc's (see tests/CMakeLists.txt); RENAME lets files
# that each define a name of their own spelled alike share a batch, the batch renaming it for each
# (see tools/unity_groups.py).
function(velmora_unity)
  cmake_parse_arguments(arg "ACROSS_FOLDERS;WITH_MOC;RENAME" "SIZE" "" ${ARGN})
  if(NOT VELMORA_UNITY_BUILD)
    return()
  endif()
  set(size ${VELMORA_UNITY_BATCH_SIZE})
  if(arg_SIZE)
    set(size ${arg_SIZE})
  endif()
  set(flags)
  if(arg_ACROSS_FOLDERS)
    list(APPEND flags --across-folders)
  endif()
  if(arg_WITH_MOC)
    list(APPEND flags --with-moc)
  endif()
  if(arg_RENAME)
    list(APPEND flags --rename --headers "${CMAKE_SOURCE_DIR}/src" --headers "${CMAKE_SOURCE_DIR}/tests"
         --outside-cache "${CMAKE_BINARY_DIR}/velmora_outside_identifiers.txt")
    foreach(dir IN LISTS _velmora_outside_headers)
      list(APPEND flags --outside-headers "${dir}")
    endforeach()
  endif()
  foreach(target IN LISTS arg_UNPARSED_ARGUMENTS)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(absolute)
    foreach(s IN LISTS sources)
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY "${dir}" OUTPUT_VARIABLE a)
      list(APPEND absolute "${a}")
    endforeach()
    _velmora_moc_root(${target} "${dir}" moc_root)
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_groups.txt")
    list(JOIN absolute "\n" joined)
    file(WRITE "${list_file}" "${joined}")
    execute_process(
      COMMAND "${VELMORA_PYTHON}" "${CMAKE_SOURCE_DIR}/tools/unity_groups.py"
              --size ${size} ${flags} --out "${out}" --list "${list_file}"
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "tools/unity_groups.py failed for ${target}")
    endif()
    file(READ "${out}" pairs)
    # The batch files are written here rather than by CMake's own unity build, whose batches
    # include each source by its absolute path: the compiler cache, which takes paths relative to
    # the clone, could then never reuse a batch compiled in another clone (CI's, a second work
    # tree). Included by a path relative to the batch file, a batch is the same text in every
    # clone.
    set(unity_dir "${CMAKE_CURRENT_BINARY_DIR}/velmora_unity")
    set(groups)
    foreach(pair IN LISTS pairs)
      string(REPLACE "|" ";" parts "${pair}")
      list(GET parts 0 group)
      list(GET parts 1 source)
      list(GET parts 2 renames)
      string(REPLACE "," ";" renames "${renames}")
      list(APPEND groups ${group})
      list(LENGTH _velmora_files_${group} index)
      list(APPEND _velmora_files_${group} "${source}")
      file(RELATIVE_PATH rel "${unity_dir}" "${source}")
      foreach(name IN LISTS renames)
        string(APPEND _velmora_batch_${group} "#define ${name} ${name}_in_batch_${index}\n")
      endforeach()
      string(APPEND _velmora_batch_${group} "#include \"${rel}\"\n")
      foreach(name IN LISTS renames)
        string(APPEND _velmora_batch_${group} "#undef ${name}\n")
      endforeach()
      # The file's header's moc code is compiled in the file's batch, after the file, which has
      # read every header that code needs (see _velmora_moc_root).
      if(moc_root)
        string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
        # A header the build generates is not there yet when a fresh clone is configured: automoc
        # compiles its moc code on its own, as before.
        if(header IN_LIST absolute AND EXISTS "${header}")
          file(STRINGS "${header}" macros REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_GADGET_EXPORT|Q_NAMESPACE|Q_NAMESPACE_EXPORT)([^A-Za-z0-9_]|$)")
          if(macros)
            file(RELATIVE_PATH header_rel "${moc_root}" "${header}")
            get_filename_component(header_dir "${header_rel}" DIRECTORY)
            get_filename_component(header_stem "${header_rel}" NAME_WLE)
            if(header_dir)
              string(APPEND header_dir "/")
            endif()
            if(NOT header_rel MATCHES "^\\.\\./")
              string(APPEND _velmora_batch_${group} "#include \"${header_dir}moc_${header_stem}.cpp\"\n")
            endif()
          endif()
        endif()
      endif()
      set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} PROPERTY HEADER_FILE_ONLY ON)
    endforeach()
    list(REMOVE_DUPLICATES groups)
    foreach(group IN LISTS groups)
      set(batch "${unity_dir}/${target}_${group}.cpp")
      # Written only when it changed, so configuring again recompiles nothing.
      file(CONFIGURE OUTPUT "${batch}" CONTENT "// A batch of ${target}'s sources compiled as one.\n${_velmora_batch_${group}}" @ONLY)
      target_sources(${target} PRIVATE "${batch}")
      unset(_velmora_batch_${group})
      unset(_velmora_files_${group})
    endforeach()
  endforeach()
endfunction()

# A batch of sanitized, optimised code takes a few GiB to compile; the number of compiles at once
# follows the memory, so a wide machine with little memory does not start swapping.
cmake_host_system_information(RESULT _velmora_mem_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR _velmora_compile_jobs "${_velmora_mem_mib} / 2500")
if(_velmora_compile_jobs LESS 1)
  set(_velmora_compile_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS velmora_compile=${_velmora_compile_jobs})
set(CMAKE_JOB_POOL_COMPILE velmora_compile)

# A test executable links the shared libraries, whose exported symbols change far less often than
# their code: relinking every test after each change of a library bought nothing.
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
