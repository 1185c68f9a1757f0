cmake_minimum_required(VERSION 3.25)
# cmake -P make_pch.cmake: makes one precompiled header (see Precompiled.cmake for why this way).
# Given COMPILER, FLAGS (the reference target's flags, written at generate time), HEADER, OUTPUT,
# DEPFILE, SOURCE_DIR, BINARY_DIR, STANDARD, IMPLICIT_INCLUDES and PCH_HOME.
include("${FLAGS}")

# The copy every clone shares: named after its text, so it never changes once written (a
# concurrent build writes the same bytes and renames them into place).
file(SHA1 "${HEADER}" digest)
get_filename_component(name "${HEADER}" NAME_WE)
set(source "${PCH_HOME}/${name}-${digest}.hxx")
if(NOT EXISTS "${source}")
  file(MAKE_DIRECTORY "${PCH_HOME}")
  string(RANDOM LENGTH 12 tag)
  file(COPY_FILE "${HEADER}" "${source}.${tag}")
  file(RENAME "${source}.${tag}" "${source}")
endif()

function(_velmora_in_tree value out)
  set(hit FALSE)
  foreach(root IN ITEMS "${SOURCE_DIR}" "${BINARY_DIR}")
    string(FIND "${value}" "${root}" at)
    if(NOT at EQUAL -1)
      set(hit TRUE)
    endif()
  endforeach()
  set(${out} ${hit} PARENT_SCOPE)
endfunction()

separate_arguments(args UNIX_COMMAND "${PCH_BASE_FLAGS}")
# Every target is position independent (shared libraries, and Qt asks it of executables).
list(APPEND args -fPIC)
foreach(d IN LISTS PCH_DEFINES)
  # Definitions naming the clone (the test data folders) are the consumers' own.
  _velmora_in_tree("${d}" in_tree)
  if(d AND NOT in_tree)
    list(APPEND args "-D${d}")
  endif()
endforeach()
foreach(i IN LISTS PCH_INCLUDES)
  string(REGEX REPLACE "(.)/+$" "\\1" i "${i}")
  # The clone's own folders hold no header of the precompiled set.
  _velmora_in_tree("${i}" in_tree)
  # The compiler's own folders stay where it searches them (naming /usr/include again breaks the
  # standard library's #include_next).
  if(i AND NOT in_tree AND NOT i IN_LIST IMPLICIT_INCLUDES)
    list(APPEND args -isystem "${i}")
  endif()
endforeach()
# A target that is its own reference already names the header it is about to get.
set(skip_next FALSE)
foreach(o IN LISTS PCH_OPTIONS)
  if(skip_next)
    set(skip_next FALSE)
  elseif(o STREQUAL "-include-pch")
    set(skip_next TRUE)
  else()
    list(APPEND args "${o}")
  endif()
endforeach()
list(APPEND args ${STANDARD})
# No time stamp: the compiler cache takes the header's bytes as part of each file's key.
list(APPEND args -Xclang -fno-pch-timestamp -fpch-instantiate-templates
                 -x c++-header "${source}" -o - -MD -MF "${DEPFILE}.tmp" -MT "${OUTPUT}")

execute_process(
  COMMAND "${COMPILER}" ${args}
  OUTPUT_FILE "${OUTPUT}.tmp"
  WORKING_DIRECTORY /
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp" "${DEPFILE}.tmp")
  message(FATAL_ERROR "make_pch: the precompiled header ${OUTPUT} failed (${rc})")
endif()
file(RENAME "${DEPFILE}.tmp" "${DEPFILE}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
