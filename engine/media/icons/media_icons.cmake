# The sound and MIDI icon strips, drawn at build time and compiled into folioeng and the media
# items' test program (MEDIA_ICONS_RC).
find_program(PYTHON3 python3 REQUIRED)
set(MEDIA_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(MEDIA_ICON_FILES)
foreach(side 18 24 30)
    add_custom_command(
        OUTPUT ${MEDIA_ICON_DIR}/icon_strip_${side}.bmp
        COMMAND ${CMAKE_COMMAND} -E make_directory ${MEDIA_ICON_DIR}
        COMMAND ${PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/icons/make_icon_strip.py ${side}
                ${MEDIA_ICON_DIR}/icon_strip_${side}.bmp
        DEPENDS icons/make_icon_strip.py
        COMMENT "Drawing the ${side}-pixel media icon strip")
    list(APPEND MEDIA_ICON_FILES ${MEDIA_ICON_DIR}/icon_strip_${side}.bmp)
endforeach()
configure_file(icons/media_icons.rc.in ${MEDIA_ICON_DIR}/media_icons.rc @ONLY)
set(MEDIA_ICONS_RC ${MEDIA_ICON_DIR}/media_icons.rc)
set_source_files_properties(${MEDIA_ICONS_RC} PROPERTIES OBJECT_DEPENDS "${MEDIA_ICON_FILES}")
add_custom_target(media_icon_files DEPENDS ${MEDIA_ICON_FILES})
