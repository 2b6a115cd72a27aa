# The document tool's pictures: two cursors drawn as text pictures and the button and footer
# bitmaps, made at build time and compiled into foliotool and its tests (DOCTOOL_RC).
find_program(PYTHON3 python3 REQUIRED)
set(DOCTOOL_RESOURCE_DIR ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(DOCTOOL_RESOURCE_FILES)
foreach(cursor link_cursor item_cursor)
    add_custom_command(
        OUTPUT ${DOCTOOL_RESOURCE_DIR}/${cursor}.cur
        COMMAND ${CMAKE_COMMAND} -E make_directory ${DOCTOOL_RESOURCE_DIR}
        COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/dragdrop/cursors/make_cursor.py
                ${CMAKE_CURRENT_SOURCE_DIR}/resources/${cursor}.txt
                ${DOCTOOL_RESOURCE_DIR}/${cursor}.cur
        DEPENDS ${CMAKE_SOURCE_DIR}/dragdrop/cursors/make_cursor.py resources/${cursor}.txt
        COMMENT "Drawing the document tool's cursor ${cursor}")
    list(APPEND DOCTOOL_RESOURCE_FILES ${DOCTOOL_RESOURCE_DIR}/${cursor}.cur)
endforeach()
set(DOCTOOL_BITMAPS font fontup fontdn bold italic underline center left right full footer)
set(DOCTOOL_BITMAP_FILES)
foreach(bitmap ${DOCTOOL_BITMAPS})
    list(APPEND DOCTOOL_BITMAP_FILES ${DOCTOOL_RESOURCE_DIR}/${bitmap}.bmp)
endforeach()
# PIL comes with the system's Python.
add_custom_command(
    OUTPUT ${DOCTOOL_BITMAP_FILES}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/resources/make_bitmaps.py
            ${DOCTOOL_RESOURCE_DIR}
    DEPENDS resources/make_bitmaps.py
    COMMENT "Drawing the document tool's bitmaps")
list(APPEND DOCTOOL_RESOURCE_FILES ${DOCTOOL_BITMAP_FILES})
configure_file(resources/foliotool.rc.in ${DOCTOOL_RESOURCE_DIR}/foliotool.rc @ONLY)
set(DOCTOOL_RC ${DOCTOOL_RESOURCE_DIR}/foliotool.rc)
set_source_files_properties(${DOCTOOL_RC} PROPERTIES OBJECT_DEPENDS "${DOCTOOL_RESOURCE_FILES}")
add_custom_target(doctool_resource_files DEPENDS ${DOCTOOL_RESOURCE_FILES})
