# add_resource_database(<name> <description> <output> [DEPENDS file...])
# Builds a resource database at build time: the builder (tools/resdbbuild) runs under Wine in
# the build's own prefix, which scripts/setup.sh makes before it builds. <output> is relative to
# the current binary folder; DEPENDS names the files the description reads, so the database is
# built again when one of them changes. A target <name> builds the database with ALL.

find_program(FOLIO_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT FOLIO_WINE64)
    find_program(FOLIO_WINE64 wine64 REQUIRED)
endif()

# Wine programs that start together on a cold wineserver can hang, so builders run one at a
# time.
set_property(GLOBAL APPEND PROPERTY JOB_POOLS folio_wine=1)

function(add_resource_database name description output)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    get_filename_component(description ${description} ABSOLUTE)
    get_filename_component(output ${output} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    get_filename_component(folder ${output} DIRECTORY)
    # Wine's drive Z: is the host's root, so Z: paths name the same files for the builder.
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E env
            WINEPREFIX=${FOLIO_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
            ${FOLIO_WINE64} $<TARGET_FILE:resdbbuild> Z:${description} Z:${output}
        DEPENDS resdbbuild ${description} ${ARG_DEPENDS}
        JOB_POOL folio_wine
        COMMENT "Building resource database ${name}"
        VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${output})
endfunction()
