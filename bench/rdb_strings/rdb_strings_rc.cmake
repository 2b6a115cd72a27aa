# Writes OUT: a string table with the strings 1 to COUNT of the benchmark's databases, each the
# variant the database chooses for the target (5, 7, 2): variant 1 when the item has two or
# three variants (id % 3 of 1 or 2), else variant 0. Written a thousand lines at a time: one
# growing string would be copied at every line.
file(WRITE ${OUT} "STRINGTABLE\nBEGIN\n")
set(lines "")
foreach(i RANGE 1 ${COUNT})
    math(EXPR rest "${i} % 3")
    if(rest EQUAL 0)
        string(APPEND lines "    ${i} \"String ${i} variant 0\"\n")
    else()
        string(APPEND lines "    ${i} \"String ${i} variant 1\"\n")
    endif()
    math(EXPR chunk "${i} % 1000")
    if(chunk EQUAL 0)
        file(APPEND ${OUT} "${lines}")
        set(lines "")
    endif()
endforeach()
file(APPEND ${OUT} "${lines}END\n")
