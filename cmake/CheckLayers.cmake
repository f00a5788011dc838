# Refuses a source file of a layer that includes a file of a layer above it
# (or of a layer it may not use). Run by the build before anything compiles:
#   cmake -DSOURCE_DIR=... -P CheckLayers.cmake
#
cmake_minimum_required(VERSION 3.25)

# The layers, lowest first, and the folders of src/ each may include.
set(allowed_platform "platform")
set(allowed_core "platform;core")
set(allowed_data "platform;core;data")
set(allowed_screens "platform;core;data;screens")

set(faults "")
foreach(layer platform core data screens)
    file(GLOB files "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" bare REGEX "^#include \"([^/\"]+|\\.[^\"]*)\"")
        foreach(line IN LISTS bare)
            file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
            string(APPEND faults "\n  ${shown}: ${line} (name the layer's folder)")
        endforeach()
        file(STRINGS "${file}" includes REGEX "^#include \"[a-z]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" folder "${line}")
            if(NOT folder IN_LIST allowed_${layer})
                file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
                string(APPEND faults "\n  ${shown}: ${line} (the ${layer} layer may not use ${folder})")
            endif()
        endforeach()
        # The platform's key codes are the only part of it that knows Qt's key
        # events: the layers below the screens do not use them.
        if(layer STREQUAL "core" OR layer STREQUAL "data")
            file(STRINGS "${file}" keys REGEX "^#include \"platform/KeyCodes.h\"")
            if(keys)
                file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
                string(APPEND faults "\n  ${shown}: the key codes belong to the screens")
            endif()
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes that reach up a layer:${faults}")
endif()
