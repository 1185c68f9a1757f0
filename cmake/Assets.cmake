# Fonts are fetched by scripts/setup from npm into VELMORA_ASSETS_DIR and embedded as resources.
set(VELMORA_FONT_FILES
  fonts/Tajawal-Regular.ttf
  fonts/Tajawal-Medium.ttf
  fonts/Tajawal-Bold.ttf
  fonts/Tajawal-ExtraBold.ttf
  fonts/IBMPlexMono-Regular.ttf
  fonts/IBMPlexMono-Medium.ttf
  fonts/IBMPlexMono-SemiBold.ttf
  fonts/IBMPlexMono-Bold.ttf
  fonts/MaterialIcons-Regular.ttf)
foreach(f IN LISTS VELMORA_FONT_FILES)
  if(NOT EXISTS "${VELMORA_ASSETS_DIR}/${f}")
    message(FATAL_ERROR "Missing ${VELMORA_ASSETS_DIR}/${f}: run scripts/setup first.")
  endif()
endforeach()
set(VELMORA_FONT_FILES_ABS)
foreach(f IN LISTS VELMORA_FONT_FILES)
  list(APPEND VELMORA_FONT_FILES_ABS "${VELMORA_ASSETS_DIR}/${f}")
endforeach()
