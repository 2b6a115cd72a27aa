# Shared build rules for every module, test program and benchmark of the project.

# Warnings and Windows definitions that every project target compiles with.
add_library(folio_options INTERFACE)
target_compile_options(folio_options INTERFACE -Wall -Wextra -Werror)
target_compile_definitions(folio_options INTERFACE
    WIN32_LEAN_AND_MEAN NOMINMAX STRICT _WIN32_WINNT=0x0601)

# The media coder DLLs share one output folder with the modules and tests that load them; set
# here so every directory, whatever its order, sees it on the first configure.
set(FOLIO_MEDIA_BIN ${CMAKE_BINARY_DIR}/media)

# Header-only helpers that every test program and benchmark can include (tests/support).
add_library(folio_test_support INTERFACE)
target_include_directories(folio_test_support INTERFACE ${CMAKE_SOURCE_DIR}/tests/support)
# Linked into every test program and benchmark: the programs they start end with them.
add_library(folio_test_job OBJECT ${CMAKE_SOURCE_DIR}/tests/support/helpers_end_with_test.cpp)
target_link_libraries(folio_test_job PRIVATE folio_options)

# folio_add_dll(<name> DEF <file.def> [SOURCES ...] [LIBS ...])
# A DLL named exactly <name>.dll that exports only the names of its .def file.
function(folio_add_dll name)
    cmake_parse_arguments(ARG "" "DEF" "SOURCES;LIBS" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES} ${ARG_DEF})
    set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
    target_link_libraries(${name} PRIVATE folio_options ${ARG_LIBS})
    target_link_options(${name} PRIVATE -Wl,--exclude-all-symbols)
    get_filename_component(def ${ARG_DEF} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY FOLIO_DLL_MANIFEST "$<TARGET_FILE:${name}>|${def}")
endfunction()

# Writes every DLL of the project with its .def file to one manifest, which the harness tests
# read to check that each module exports exactly the names of its .def.
set(FOLIO_DLL_MANIFEST_FILE ${CMAKE_BINARY_DIR}/folio-dlls.txt)
function(folio_write_dll_manifest)
    get_property(entries GLOBAL PROPERTY FOLIO_DLL_MANIFEST)
    list(JOIN entries "\n" content)
    file(GENERATE OUTPUT ${FOLIO_DLL_MANIFEST_FILE} CONTENT "${content}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL folio_write_dll_manifest)

# folioeng.dll and the modules it loads: a program that loads the engine runs beside copies.
set(FOLIO_ENGINE_RUNTIME folioeng pgkit32 vqplkez vqmkkez vqae400 vqdw400 vqew400 VQSD400 dndkit)

# folio_copy_engine_runtime(<target> <folder>): copies of the engine's modules in folder before
# target builds, made again whenever one of them is rebuilt (a post-build step of target alone
# would leave an old engine beside it until target itself relinks).
function(folio_copy_engine_runtime target folder)
    set(files "")
    foreach(module ${FOLIO_ENGINE_RUNTIME})
        list(APPEND files $<TARGET_FILE:${module}>)
    endforeach()
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_engine_runtime.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} ${folder}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${FOLIO_ENGINE_RUNTIME}
        VERBATIM)
    add_custom_target(${target}_engine_runtime DEPENDS ${stamp})
    add_dependencies(${target} ${target}_engine_runtime)
endfunction()

# folio_add_exe(<name> [WIN32] [SOURCES ...] [LIBS ...])
function(folio_add_exe name)
    cmake_parse_arguments(ARG "WIN32" "" "SOURCES;LIBS" ${ARGN})
    if(ARG_WIN32)
        add_executable(${name} WIN32 ${ARG_SOURCES})
    else()
        add_executable(${name} ${ARG_SOURCES})
    endif()
    target_link_libraries(${name} PRIVATE folio_options ${ARG_LIBS})
endfunction()

# Environment of every program run under Wine by CTest: the build's own prefix, quiet Wine
# unless channels were asked for, no Mono or Gecko prompts, and UTC for local time.
set(FOLIO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(FOLIO_TEST_ENVIRONMENT
    "WINEPREFIX=${FOLIO_WINEPREFIX}"
    "WINEDLLOVERRIDES=mscoree,mshtml="
    "TZ=UTC")

# folio_add_test(<name> SOURCES ... [LIBS ...])
# A GoogleTest program with one CTest entry, run through the emulator.
function(folio_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:folio_test_job>)
    target_link_libraries(${name} PRIVATE folio_options folio_test_support ${ARG_LIBS} gmock gtest_main)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "${FOLIO_TEST_ENVIRONMENT}"
        ENVIRONMENT_MODIFICATION "WINEDEBUG=string_prepend:-all,")
endfunction()

# folio_add_bench(<name> SOURCES ... [LIBS ...])
# A benchmark program; scripts/bench.sh runs every one, CTest never does.
function(folio_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:folio_test_job>)
    target_link_libraries(${name} PRIVATE folio_options folio_test_support bench_timing ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
