# Refuses a source file of a layer that includes a file of a layer above it,
# of a layer it may not use, or a header of a Qt module the layer does not
# link. Every form of include counts: quoted or in angle brackets, indented,
# "# include", relative paths. Run by the build before anything compiles:
#   cmake -DSOURCE_DIR=... -P CheckLayers.cmake
#
cmake_minimum_required(VERSION 3.25)

# The layers, lowest first, the folders of src/ each may include, and the Qt
# modules whose folders (<QtSql/QSqlQuery>) it may name.
set(layers platform core data app screens)
set(allowed_platform "platform")
set(allowed_core "platform;core")
set(allowed_data "platform;core;data")
set(allowed_app "platform;core;data;app")
set(allowed_screens "platform;core;data;app;screens")
set(qt_platform "QtCore;QtNetwork")
set(qt_core "QtCore;QtXml")
set(qt_data "QtCore;QtXml;QtSql")
set(qt_app "QtCore;QtXml;QtSql;QtGui;QtWidgets")
set(qt_screens "QtCore;QtXml;QtSql;QtGui;QtWidgets")
# The terminal's key codes and key routing are the platform's seam to Qt's
# key events and window system: Qt Gui (with its private "qpa" headers).
set(qt_keys "QtCore;QtGui")

set(faults "")
foreach(layer IN LISTS layers)
    file(GLOB files "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
    foreach(file IN LISTS files)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        get_filename_component(base "${file}" NAME_WE)
        set(qt_allowed "${qt_${layer}}")
        if(layer STREQUAL "platform" AND base MATCHES "^(KeyCodes|KeyRouting)$")
            set(qt_allowed "${qt_keys}")
        endif()
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*" "\\1;\\2"
                   parts "${line}")
            list(GET parts 0 quote)
            list(GET parts 1 name)
            string(REGEX REPLACE "/.*" "" first "${name}")
            if(name MATCHES "^\\." OR name MATCHES "(^|/)\\.\\.?(/|$)")
                string(APPEND faults "\n  ${shown}: ${line} (no relative paths)")
            elseif(quote STREQUAL "\"" AND NOT name MATCHES "/")
                string(APPEND faults "\n  ${shown}: ${line} (name the layer's folder)")
            elseif(first IN_LIST layers AND NOT name STREQUAL first)
                if(NOT first IN_LIST allowed_${layer})
                    string(APPEND faults
                           "\n  ${shown}: ${line} (the ${layer} layer may not use ${first})")
                elseif(name STREQUAL "platform/KeyCodes.h"
                       AND (layer STREQUAL "core" OR layer STREQUAL "data"))
                    # The key codes are the only part of the platform that
                    # knows Qt's key events: the layers below the screens do
                    # not use them.
                    string(APPEND faults "\n  ${shown}: the key codes belong to the screens")
                elseif(layer STREQUAL "data"
                       AND name MATCHES "^core/(Messages|Status)\\.h$")
                    # The data layer shows nothing: it returns its results and
                    # reports progress through its parameters, and the screens
                    # show them.
                    string(APPEND faults
                           "\n  ${shown}: ${line} (the data layer returns what the screens show)")
                endif()
            elseif(NOT name STREQUAL first AND (first MATCHES "^Qt[A-Z][A-Za-z]*$"
                                                OR first STREQUAL "qpa"))
                set(module "${first}")
                if(first STREQUAL "qpa")
                    set(module "QtGui")
                endif()
                if(NOT module IN_LIST qt_allowed)
                    string(APPEND faults
                           "\n  ${shown}: ${line} (the ${layer} layer does not use ${module})")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes that reach up a layer:${faults}")
endif()
