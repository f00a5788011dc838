# The "layers" test: the layers are kept apart by the build itself.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DLOWER_TESTS=a;b -P LayersHold.cmake
cmake_minimum_required(VERSION 3.25)
set(failures "")

# 1. The layer check refuses every form of an include that reaches up, in a
#    copy of the sources with a probe file in the data layer.
set(tree "${BINARY_DIR}/layers-probe")
file(REMOVE_RECURSE "${tree}")
foreach(layer platform core data screens)
    file(MAKE_DIRECTORY "${tree}/src/${layer}")
endforeach()
file(WRITE "${tree}/src/data/Probe.cpp"
     "  #  include <screens/Session.h>\n#include \"../screens/Screen.h\"\n"
     "#include <QtWidgets/QMessageBox>\n#include <QtGui/QWindow>\n#include \"data/DbUnit.h\"\n"
     "#include <QtSql/QSqlQuery>\n#include \"core/Messages.h\"\n"
     "#include \"core/../screens/Session.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree}
                        -P ${SOURCE_DIR}/cmake/CheckLayers.cmake
                RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
foreach(expected "#  include <screens/Session.h> (the data layer may not use screens)"
                 "(no relative paths)" "core/../screens/Session.h\" (no relative paths)"
                 "(the data layer does not use QtWidgets)"
                 "(the data layer does not use QtGui)"
                 "core/Messages.h\" (the data layer returns what the screens show)")
    string(FIND "${output}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
        string(APPEND failures "\n  the layer check let through: ${expected}")
    endif()
endforeach()
foreach(allowed "data/DbUnit.h" "QtSql/QSqlQuery")
    string(FIND "${output}" "${allowed}" at)
    if(NOT at EQUAL -1)
        string(APPEND failures "\n  the layer check refused ${allowed}")
    endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR}
                        -P ${SOURCE_DIR}/cmake/CheckLayers.cmake
                RESULT_VARIABLE result ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    string(APPEND failures "\n  the sources themselves do not pass the layer check:${output}")
endif()
file(REMOVE_RECURSE "${tree}")

# 2. The compiler refuses a screens header included with the data layer's flags.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR}
                        --target lotbook_probe_data_reaches_screens
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(FIND "${output}" "screens/Screen.h" at)
if(result EQUAL 0 OR at EQUAL -1)
    string(APPEND failures "\n  the data layer compiled an include of screens/Screen.h")
endif()

# 3. The tests of the layers below the screens load no Qt Gui or Widgets.
find_program(LDD ldd)
if(LDD)
    foreach(program IN LISTS LOWER_TESTS)
        execute_process(COMMAND ${LDD} ${program} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            string(APPEND failures "\n  ldd ${program} failed")
        elseif(libraries MATCHES "libQt6(Gui|Widgets)")
            string(APPEND failures "\n  ${program} loads ${CMAKE_MATCH_0}")
        endif()
    endforeach()
endif()

if(failures)
    message(FATAL_ERROR "The layers do not hold:${failures}")
endif()
message(STATUS "The layers hold")
