# The engine's drop cursors, drawn as text pictures and made into .cur files at build time by the
# drag manager's cursor maker; compiled into folioeng and the interface tests (ENGINE_CURSORS_RC).
find_program(PYTHON3 python3 REQUIRED)
set(ENGINE_CURSOR_DIR ${CMAKE_CURRENT_BINARY_DIR}/cursors)
set(ENGINE_CURSOR_FILES)
foreach(cursor object_drop file_drop)
    add_custom_command(
        OUTPUT ${ENGINE_CURSOR_DIR}/${cursor}.cur
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ENGINE_CURSOR_DIR}
        COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/dragdrop/cursors/make_cursor.py
                ${CMAKE_CURRENT_SOURCE_DIR}/cursors/${cursor}.txt ${ENGINE_CURSOR_DIR}/${cursor}.cur
        DEPENDS ${CMAKE_SOURCE_DIR}/dragdrop/cursors/make_cursor.py cursors/${cursor}.txt
        COMMENT "Drawing the engine cursor ${cursor}")
    list(APPEND ENGINE_CURSOR_FILES ${ENGINE_CURSOR_DIR}/${cursor}.cur)
endforeach()
configure_file(cursors/engine_cursors.rc.in ${ENGINE_CURSOR_DIR}/engine_cursors.rc @ONLY)
set(ENGINE_CURSORS_RC ${ENGINE_CURSOR_DIR}/engine_cursors.rc)
set_source_files_properties(${ENGINE_CURSORS_RC} PROPERTIES OBJECT_DEPENDS "${ENGINE_CURSOR_FILES}")
add_custom_target(engine_cursor_files DEPENDS ${ENGINE_CURSOR_FILES})
