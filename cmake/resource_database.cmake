# add_resource_database(<name> <description> <output> [DEPENDS file...])
# Builds a resource database at build time: the builder (tools/resdbbuild) runs under Wine in
# the build's own prefix, which scripts/setup.sh makes before it builds. <output> is relative to
# the current binary folder. The files that the description's file, bmp and res payloads name
# are found in it at configure time (the description is a configure dependency), so the database
# is built again when one of them changes; DEPENDS adds others, such as generated inputs that
# must be made first. A target <name> builds the database with ALL.

find_program(FOLIO_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT FOLIO_WINE64)
    find_program(FOLIO_WINE64 wine64 REQUIRED)
endif()

# Wine programs that start together on a cold wineserver can hang, so builders run one at a
# time.
set_property(GLOBAL APPEND PROPERTY JOB_POOLS folio_wine=1)

# The files that the file, bmp and res payloads of a description name, made absolute against its
# folder; whole-line comments are skipped.
function(folio_description_inputs description out)
    set(files)
    if(EXISTS ${description})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${description})
        get_filename_component(dir ${description} DIRECTORY)
        file(STRINGS ${description} lines REGEX "(file|bmp|res)[ \t]+\"")
        foreach(line IN LISTS lines)
            if(line MATCHES "^[ \t]*#")
                continue()
            endif()
            string(REGEX MATCHALL "(^|[ \t])(file|bmp|res)[ \t]+\"[^\"]+\"" refs "${line}")
            foreach(ref IN LISTS refs)
                string(REGEX REPLACE "^[ \t]*(file|bmp|res)[ \t]+\"([^\"]+)\"$" "\\2" path "${ref}")
                get_filename_component(path ${path} ABSOLUTE BASE_DIR ${dir})
                list(APPEND files ${path})
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES files)
    endif()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

function(add_resource_database name description output)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    get_filename_component(description ${description} ABSOLUTE)
    get_filename_component(output ${output} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    get_filename_component(folder ${output} DIRECTORY)
    folio_description_inputs(${description} inputs)
    # Wine's drive Z: is the host's root, so Z: paths name the same files for the builder.
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E env
            WINEPREFIX=${FOLIO_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
            ${FOLIO_WINE64} $<TARGET_FILE:resdbbuild> Z:${description} Z:${output}
        DEPENDS resdbbuild ${description} ${inputs} ${ARG_DEPENDS}
        JOB_POOL folio_wine
        COMMENT "Building resource database ${name}"
        VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${output})
endfunction()
