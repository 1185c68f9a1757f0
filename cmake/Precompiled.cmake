# Precompiled headers for the outside headers nearly every file includes: parsing Qt, QCoro and
# nlohmann json again in each file, and instantiating their templates again, was a third of a
# file's compile time. Only headers that change with the installed packages belong here.
#
# A precompiled header is made here rather than by CMake's own support, because the compiler cache
# must reuse what one clone compiled in another (CI builds in a fresh clone): clang writes into a
# precompiled header the paths of its source, of the working directory, of the output and of every
# -I folder, so each clone's header would differ and every file compiled with it would miss the
# cache. cmake/make_pch.cmake therefore compiles a copy of the header kept outside any clone (in
# VELMORA_PCH_HOME, named after its text, which the compiler cache's preprocessor run reads
# again), from the root folder, with only the installed packages' include folders, and writes the
# result to standard output: the bytes are the same in every clone.
#
# A precompiled header is only used with the flags it was made with, so each is made with the flags
# of one reference target and used by targets whose flags add to those (more definitions and
# include folders are fine; a different optimisation level or sanitizer is refused by the
# compiler, loudly).
option(VELMORA_PCH "Precompile the common Qt, QCoro and JSON headers" ON)
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_velmora_cache_home "$ENV{XDG_CACHE_HOME}")
else()
  set(_velmora_cache_home "$ENV{HOME}/.cache")
endif()
set(VELMORA_PCH_HOME "${_velmora_cache_home}/velmora/pch" CACHE PATH
    "Folder outside the clone for the precompiled headers' sources (shared by every clone)")

set(VELMORA_PCH_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QEventLoop> <QHash> <QList> <QLocale> <QMap>
  <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QVariant> <QVariantMap>
  <QColor> <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>
  <QCoroTask> <nlohmann/json.hpp>
  <algorithm> <chrono> <functional> <map> <memory> <optional> <stdexcept> <vector>)
set(VELMORA_PCH_WIDGETS ${VELMORA_PCH_CORE}
  <QAbstractButton> <QApplication> <QBoxLayout> <QEvent> <QFont> <QFontMetricsF> <QIcon> <QImage>
  <QKeyEvent> <QLabel> <QLineEdit> <QMouseEvent> <QPainter> <QPainterPath> <QPushButton>
  <QScrollArea> <QVariantAnimation> <QWidget>)
set(VELMORA_PCH_TEST <QSignalSpy> <QTemporaryDir> <QTest>)

if(VELMORA_PCH AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(STATUS "Precompiled headers are made for clang only; ${CMAKE_CXX_COMPILER_ID} builds without them")
  set(VELMORA_PCH OFF)
endif()

# velmora_pch(<name> REFERENCE <target> HEADERS <headers...>): a precompiled header of the given
# headers, made with the compile flags of <target>.
function(velmora_pch name)
  cmake_parse_arguments(arg "" "REFERENCE" "HEADERS" ${ARGN})
  if(NOT VELMORA_PCH)
    return()
  endif()
  set(dir "${CMAKE_BINARY_DIR}/pch")
  set(header "${dir}/${name}.hxx")
  set(text "")
  foreach(h IN LISTS arg_HEADERS)
    string(APPEND text "#include ${h}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${header}" CONTENT "${text}")
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(flags_file "${dir}/${name}.flags.cmake")
  set(ref "${arg_REFERENCE}")
  # Bracket arguments: definitions carry quotes ("VELMORA_BASE_DOMAIN=\"…\"").
  file(GENERATE OUTPUT "${flags_file}" CONTENT
"set(PCH_BASE_FLAGS [==[${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}]==])
set(PCH_DEFINES [==[$<TARGET_PROPERTY:${ref},COMPILE_DEFINITIONS>]==])
set(PCH_INCLUDES [==[$<TARGET_PROPERTY:${ref},INCLUDE_DIRECTORIES>]==])
set(PCH_OPTIONS [==[$<TARGET_PROPERTY:${ref},COMPILE_OPTIONS>]==])
")
  set(pch "${dir}/${name}.pch")
  add_custom_command(
    OUTPUT "${pch}"
    COMMAND "${CMAKE_COMMAND}" "-DCOMPILER=${CMAKE_CXX_COMPILER}" "-DFLAGS=${flags_file}"
            "-DHEADER=${header}" "-DOUTPUT=${pch}" "-DDEPFILE=${pch}.d"
            "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}" "-DBINARY_DIR=${CMAKE_BINARY_DIR}"
            "-DSTANDARD=${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION}"
            "-DIMPLICIT_INCLUDES=${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES}"
            "-DPCH_HOME=${VELMORA_PCH_HOME}"
            -P "${CMAKE_SOURCE_DIR}/cmake/make_pch.cmake"
    DEPENDS "${header}" "${flags_file}" "${CMAKE_SOURCE_DIR}/cmake/make_pch.cmake"
    DEPFILE "${pch}.d"
    COMMENT "Precompiling ${name}"
    VERBATIM)
  add_custom_target(${name}_pch DEPENDS "${pch}")
  set_property(GLOBAL PROPERTY VELMORA_PCH_FILE_${name} "${pch}")
endfunction()

# velmora_use_pch(<target> <name>): <target>'s files are compiled with the precompiled header.
function(velmora_use_pch target name)
  if(NOT VELMORA_PCH)
    return()
  endif()
  get_property(pch GLOBAL PROPERTY VELMORA_PCH_FILE_${name})
  add_dependencies(${target} ${name}_pch)
  target_compile_options(${target} PRIVATE -include-pch "${pch}" -Winvalid-pch)
  # The compiler's dependency list names the headers the precompiled header read, not the file
  # itself: every source recompiles when it is made again.
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.(cpp|cxx|cc)$")
      set_property(SOURCE "${s}" DIRECTORY "${source_dir}" APPEND PROPERTY OBJECT_DEPENDS "${pch}")
    endif()
  endforeach()
endfunction()
